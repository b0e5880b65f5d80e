// The line parser on its own, without files: what each kind of line gives,
// as a table of lines and their parts.
#include <gtest/gtest.h>

#include <string>

#include "tooldata/LineParser.h"

namespace kestwick {
namespace {

// One row of the table: a line and the parts it must give. A number or index the line does not
// have is -1, so "$AC_MARKER=1" expects -1 three times. The line is a std::string rather than a C
// string so that a row can hold a NUL byte.
struct ParseCase {
    std::string line;
    LineKind kind;
    std::string name;
    int16_t number;
    int16_t first;
    int16_t second;
    std::string text;
    // Stands last so that rows may leave it out. It replaces the point of a decimal value: with
    // "," the value 1.25 must come out as "1,25".
    const char* separator = ".";
};

class LineParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LineParser, SplitsTheLine) {
    const ParseCase& expected = GetParam();
    std::string scratch;
    const ParsedLine parsed = ParseLine(expected.line, expected.separator, scratch);
    // Stops here on a wrong kind, since comparing the parts would then only add noise.
    ASSERT_EQ(parsed.kind, expected.kind) << expected.line;
    // For faulty lines only the kind is checked; the zeros and empty strings in those rows are
    // fillers and say nothing about what the parser leaves in the parts.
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

// Some rows differ in one detail. The quoted 'B101' is read as binary and gives 5, while 'b101'
// stays text. An x as the sole index gives 0, but as the second index it makes the assignment
// faulty. A semicolon inside quotes belongs to the value; one after them starts a comment that is
// dropped. The row with M3 passes its length, 3, because the string would otherwise end before the
// NUL.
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

// The common assignment line takes a shortcut; blanks around it make the
// same line take the general way, which must give the same parts.
class CommonAssignment : public ::testing::TestWithParam<std::string> {};

// No expected values are given: the test shows that both ways agree, and the table above shows
// what is right. Unlike there, the parts of faulty lines are compared too.
TEST_P(CommonAssignment, GivesWhatTheGeneralWayGives) {
    for (const char* separator : {".", ","}) {
        std::string scratch;
        // A second buffer, so that the general parse cannot overwrite what the first one left in
        // its own before the two are compared.
        std::string generalScratch;
        const ParsedLine parsed = ParseLine(GetParam(), separator, scratch);
        const std::string padded = " " + GetParam() + " ";
        const ParsedLine general = ParseLine(padded, separator, generalScratch);
        ASSERT_EQ(parsed.kind, general.kind) << GetParam();
        EXPECT_EQ(parsed.name, general.name) << GetParam();
        EXPECT_EQ(parsed.number, general.number) << GetParam();
        EXPECT_EQ(parsed.first, general.first) << GetParam();
        EXPECT_EQ(parsed.second, general.second) << GetParam();
        EXPECT_EQ(parsed.text, general.text) << GetParam();
    }
}

// The lines sit at the edges of the common form: indexes of four and five digits, values of 15 and
// 16 digits, leading zeros and -0, missing or surplus indexes, blanks beside the equals sign,
// control characters. A new line must not contain a NUL, as these literals become strings that end
// there.
INSTANTIATE_TEST_SUITE_P(Lines, CommonAssignment,
                         ::testing::Values("$TC_DP12[1,2]=120.5", "$TC_DP3[1,1]=1.25", "$TC_MOP13[4,2]=007",
                                           "$TC_TP8[1]='B101'", "$TC_TP2[1]='x=y'", "$TC_TP1[1]=x",
                                           "$TC_TP1[1]=", "$TC_TP1[12345]=1", "$TC_TP1[9999]=1", "$A[1,2,3]=4",
                                           "$A[]=4", "$A[1,]=4", "$A[,1]=4", "$A=4", "$=4", "$7[1]=4", "$A[1]= 4",
                                           "$A[1]=-0", "$A[1]=0", "$A[1]=0012", "$A[1]=123456789012345",
                                           "$A[1]=1234567890123456", "$A.B[1]=2", "$A[1]=2[3]", "$A[1]==2", "$A[1] =2",
                                           "$A[1]=\x7F", "$A[1]=2;c", "$A[1]=\x01"));

}  // namespace
}  // namespace kestwick
