/*
 * Pins the text helpers with fixed inputs: blanks are cut at the ends, letter case is folded for
 * ASCII, UTF-8 is counted and cut by character, and control bytes become visible hex. The tests
 * share no state.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

namespace kestwick {
namespace {

TEST(Text, TrimRemovesBlanksAtBothEndsOnly) {
    EXPECT_EQ(text::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(text::Trim(" \t "), "");
    // The second argument replaces the default set of blanks, so with a space alone the tab in
    // front stays.
    EXPECT_EQ(text::Trim("\ta ", " "), "\ta");
}

TEST(Text, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_TRUE(text::EqualsIgnoringCase("$tc_Mpp", "$TC_MPP"));
    EXPECT_FALSE(text::EqualsIgnoringCase("\xC3\xA4", "\xC3\x84"));  // ä and Ä
    EXPECT_FALSE(text::EqualsIgnoringCase("ab", "abc"));
    EXPECT_EQ(text::ToLowerAscii("D:\\Velmora_Dorvel\\\xC3\x84"), "d:\\velmora_dorvel\\\xC3\x84");
    EXPECT_TRUE(text::ContainsIgnoringCase("tc_tp21", "TC_TP2"));
    EXPECT_FALSE(text::ContainsIgnoringCase("TC_TP", "TC_TP2"));
    EXPECT_TRUE(text::ContainsIgnoringCase("", ""));
}

TEST(Text, Utf8CutsWholeCharacters) {
    const std::string text =
        "a\xC3\xA4\xE2\x82\xAC"
        "b";  // a ä € b
    EXPECT_EQ(text::Utf8Length(text), 4u);
    // The two characters take three bytes; a cut after two bytes would split the ä.
    EXPECT_EQ(text::Utf8Left(text, 2), "a\xC3\xA4");
    EXPECT_EQ(text::Utf8Left(text, 3), "a\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(text::Utf8Left(text, 9), text);
}

TEST(Text, EscapeControlsWritesControlBytesAsHex) {
    EXPECT_EQ(text::EscapeControls("a\x1B[2J\tb\x7F\xC3\xA4"), "a\\x1B[2J\\x09b\\x7F\xC3\xA4");
    EXPECT_TRUE(text::HoldsControl("a\nb"));
    EXPECT_FALSE(text::HoldsControl("a b\xC3\xA4"));
}

}  // namespace
}  // namespace kestwick
