/*
 * Checks the text helpers: trimming, ASCII case folding, cutting UTF-8 by characters, and escaping
 * and finding control characters. Characters outside ASCII are written as \x bytes, so the input
 * is fixed to the byte. The control cases form one table, and a single parameterized test sends
 * every row through EscapeControls, HoldsControl and IsToolIdField, so the three must agree on
 * each text.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

namespace kestwick {
namespace {

TEST(Text, TrimRemovesBlanksAtBothEndsOnly) {
    EXPECT_EQ(text::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(text::Trim(" \t "), "");
    // The second argument replaces the default set of blanks: with a space alone, the leading tab
    // stays.
    EXPECT_EQ(text::Trim("\ta ", " "), "\ta");
}

TEST(Text, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_TRUE(text::EqualsIgnoringCase("$tc_Mpp", "$TC_MPP"));
    // The second bytes, A4 and 84, lie 0x20 apart like an ASCII letter pair, yet must not be
    // folded.
    EXPECT_FALSE(text::EqualsIgnoringCase("\xC3\xA4", "\xC3\x84"));  // ä and Ä
    EXPECT_FALSE(text::EqualsIgnoringCase("ab", "abc"));
    EXPECT_EQ(text::ToLowerAscii("D:\\Velmora_Dorvel\\\xC3\x84"), "d:\\velmora_dorvel\\\xC3\x84");
    EXPECT_TRUE(text::ContainsIgnoringCase("tc_tp21", "TC_TP2"));
    EXPECT_FALSE(text::ContainsIgnoringCase("TC_TP", "TC_TP2"));
    EXPECT_TRUE(text::ContainsIgnoringCase("", ""));
}

TEST(Text, Utf8CutsWholeCharacters) {
    // The literal is split because a \x escape takes every hex digit after it, and "b" is one. Its
    // 7 bytes (1 + 2 + 3 + 1) make 4 characters.
    const std::string text =
        "a\xC3\xA4\xE2\x82\xAC"
        "b";  // a ä € b
    EXPECT_EQ(text::Utf8Length(text), 4u);
    EXPECT_EQ(text::Utf8Left(text, 2), "a\xC3\xA4");
    EXPECT_EQ(text::Utf8Left(text, 3), "a\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(text::Utf8Left(text, 9), text);
}

// C0 and DEL as \xNN, C1 as \uNNNN, a byte that is no UTF-8 as \xNN; a
// stray byte counts as a control only from 0x80 to 0x9F, where a terminal
// that reads bytes finds C1.
struct ControlCase {
    const char* name;
    std::string text;
    std::string escaped;
    // Not the same as escaped differing from text: the stray E4 is escaped but no control, while
    // CutEuro holds one through its byte 82.
    bool holdsControl;
};

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, AreEscapedAndFound) {
    EXPECT_EQ(text::EscapeControls(GetParam().text), GetParam().escaped);
    EXPECT_EQ(text::HoldsControl(GetParam().text), GetParam().holdsControl);
    EXPECT_EQ(text::IsToolIdField(GetParam().text), !GetParam().holdsControl);
}

INSTANTIATE_TEST_SUITE_P(Texts, Controls,
                         ::testing::Values(ControlCase{"C0AndDel", "a\x1B[2J\tb\x7F", "a\\x1B[2J\\x09b\\x7F", true},
                                           ControlCase{"Utf8Letters", "\xC3\xA4\xE2\x82\xAC\xC2\xA0\xC2\xBF",
                                                       "\xC3\xA4\xE2\x82\xAC\xC2\xA0\xC2\xBF", false},
                                           ControlCase{"C1Csi",
                                                       "a\xC2\x9B"
                                                       "2J",
                                                       "a\\u009B2J", true},
                                           ControlCase{"C1First", "\xC2\x80", "\\u0080", true},
                                           ControlCase{"StrayCsi",
                                                       "a\x9B"
                                                       "2J",
                                                       "a\\x9B2J", true},
                                           ControlCase{"CutEuro", "\xE2\x82", "\\xE2\\x82", true},
                                           ControlCase{"StrayLatin1", "Bohrer \xE4", "Bohrer \\xE4", false},
                                           ControlCase{"Plain", "DRILL_8", "DRILL_8", false}),
                         [](const ::testing::TestParamInfo<ControlCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestwick
