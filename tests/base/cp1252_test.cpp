// Windows-1252 to UTF-8 and back: every byte keeps its character.
#include <gtest/gtest.h>

#include <string>

#include "base/Cp1252.h"

namespace kestwick {
namespace {

std::string ToUtf8(std::string_view bytes) {
    std::string out;
    cp1252::AppendAsUtf8(out, bytes);
    return out;
}

std::string ToCp1252(std::string_view text) {
    std::string out;
    cp1252::AppendAsCp1252(out, text);
    return out;
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    EXPECT_EQ(ToCp1252(ToUtf8(bytes)), bytes);
}

TEST(Cp1252, BytesHaveTheirWindowsCharacters) {
    EXPECT_EQ(ToUtf8("A\x80\x8A\x9F"), "A\u20AC\u0160\u0178");
    EXPECT_EQ(ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(ToUtf8("\xA0\xE4\xFF"), "\u00A0\u00E4\u00FF");
}

TEST(Cp1252, CharactersWithoutAByteBecomeQuestionMarks) {
    EXPECT_EQ(ToCp1252("\u0080\u03A9\u4E2D\U0001F600x"), "????x");
    // Bytes that are no UTF-8: a stray continuation, a cut sequence, an
    // overlong form, a surrogate.
    EXPECT_EQ(ToCp1252("\x80"
                       "a"
                       "\xC3"
                       "b"
                       "\xC0\xAF"
                       "\xED\xA0\x80"),
              "?a?b?????");
}

}  // namespace
}  // namespace kestwick
