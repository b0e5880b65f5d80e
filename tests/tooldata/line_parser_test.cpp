// The line parser on its own, without files: what each kind of line gives,
// as a table of lines and their parts.
#include <gtest/gtest.h>

#include <string>

#include "tooldata/LineParser.h"

namespace kestwick {
namespace {

struct ParseCase {
    std::string line;
    LineKind kind;
    std::string name;
    int16_t number;
    int16_t first;
    int16_t second;
    std::string text;
    const char* separator = ".";
};

class LineParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LineParser, SplitsTheLine) {
    const ParseCase& expected = GetParam();
    std::string scratch;
    const ParsedLine parsed = ParseLine(expected.line, expected.separator, scratch);
    ASSERT_EQ(parsed.kind, expected.kind) << expected.line;
    if (parsed.kind == LineKind::Faulty || parsed.kind == LineKind::FaultyAssignment) return;
    EXPECT_EQ(parsed.name, expected.name);
    EXPECT_EQ(parsed.number, expected.number);
    EXPECT_EQ(parsed.first, expected.first);
    EXPECT_EQ(parsed.second, expected.second);
    EXPECT_EQ(parsed.text, expected.text);
}

constexpr LineKind kEmpty = LineKind::Empty;
constexpr LineKind kText = LineKind::Text;
constexpr LineKind kAssignment = LineKind::Assignment;
constexpr LineKind kFaulty = LineKind::Faulty;
constexpr LineKind kFaultyAssignment = LineKind::FaultyAssignment;

INSTANTIATE_TEST_SUITE_P(Lines, LineParser,
                         ::testing::Values(ParseCase{"", kEmpty, "", -1, -1, -1, ""},
                                           ParseCase{"N10   ", kEmpty, "", -1, -1, -1, ""},
                                           ParseCase{"N20 $TC_TP1[3]=2", kAssignment, "$TC_TP", 1, 3, -1, "2"},
                                           ParseCase{";  tool 1", kText, "Comment", -1, -1, -1, "  tool 1"},
                                           ParseCase{"%_N_TOOL ;x", kText, "Header", -1, -1, -1, "_N_TOOL"},
                                           ParseCase{" CHANDATA(1) ;x", kText, "Other", -1, -1, -1, " CHANDATA(1) ;x"},
                                           ParseCase{"$TC_DP12[1,2]=120.5", kAssignment, "$TC_DP", 12, 1, 2, "120.5"},
                                           ParseCase{"$TC_DP3[1,1]=1.25", kAssignment, "$TC_DP", 3, 1, 1, "1,25", ","},
                                           ParseCase{"$TC_MOP13[4,2]=007", kAssignment, "$TC_MOP", 13, 4, 2, "7"},
                                           ParseCase{"$TC_TP8[1]='B101'", kAssignment, "$TC_TP", 8, 1, -1, "5"},
                                           ParseCase{"$TC_TP8[1]='b101'", kAssignment, "$TC_TP", 8, 1, -1, "b101"},
                                           ParseCase{"$TC_TP2[1]='A;B' ;c", kAssignment, "$TC_TP", 2, 1, -1, "A;B"},
                                           ParseCase{"$TC_TP2[x]=\"T\"", kAssignment, "$TC_TP", 2, 0, -1, "T"},
                                           ParseCase{"$AC_MARKER=1", kAssignment, "$AC_MARKER", -1, -1, -1, "1"},
                                           ParseCase{"$TC_TP1[1]=x", kFaultyAssignment, "", 0, 0, 0, ""},
                                           ParseCase{"$TC_TP2[1]='A,B]'", kAssignment, "$TC_TP", 2, 1, -1, "A,B]"},
                                           ParseCase{"$TC_DP1[1,x]=5", kFaultyAssignment, "", 0, 0, 0, ""},
                                           ParseCase{std::string("M3\0", 3), kFaulty, "", 0, 0, 0, ""},
                                           ParseCase{"$TC_TP2[1]='\x07'", kFaulty, "", 0, 0, 0, ""},
                                           ParseCase{";\x1B[2J", kFaulty, "", 0, 0, 0, ""}));

}  // namespace
}  // namespace kestwick
