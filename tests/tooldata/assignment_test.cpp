// The grammar of one assignment line: name, number, subscripts and value,
// and the binary values.
#include <gtest/gtest.h>

#include <string>

#include <kestwick/base/Error.h>
#include "tests/support/SimHostThread.h"
#include "tests/support/ThreadLocale.h"
#include "tooldata/modAsciiToXml.h"

namespace kestwick {
namespace {

// Feeds single lines to ParseVar and compares the parts it hands back with a table of expected
// ones. ParseVar runs on a fresh host thread under the "C" locale, so that a point is the decimal
// sign; the trace outlives that thread and shows afterwards whether errors were reported. A second
// table holds lines that must fail with one report each. IsBinaryText and BinaryToLong need no
// host and are called directly.
struct AssignmentCase {
    const char* line;
    std::string name;
    int16_t number;
    int16_t first;
    int16_t second;
    VarValue value;
};

class Assignments : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(Assignments, SplitIntoTheirParts) {
    const AssignmentCase& expected = GetParam();
    const auto trace = test::RunWithSimHost([&] {
        const test::ThreadLocale numbers("C");
        // The outputs start with values the table does not expect for name and value, so a
        // ParseVar that returns true without setting them is caught.
        std::string name = "stale";
        int16_t number = 0;
        int16_t first = 0;
        int16_t second = 0;
        VarValue value = 99.0;
        // A failed ASSERT leaves the lambda, not the test: the check of the trace below still
        // runs.
        ASSERT_TRUE(ParseVar(expected.line, name, number, first, second, value));
        EXPECT_EQ(name, expected.name);
        EXPECT_EQ(number, expected.number);
        EXPECT_EQ(first, expected.first);
        EXPECT_EQ(second, expected.second);
        EXPECT_EQ(value, expected.value);
    });
    EXPECT_TRUE(trace->Errors().empty());
}

// -1 marks a part the line lacks: $X=3 has neither number nor subscripts. A first subscript that
// is no number counts as 0, and halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. 'B101'
// becomes the integer 4 + 1 = 5, while 'b101' stays text.
INSTANTIATE_TEST_SUITE_P(Lines, Assignments,
                         ::testing::Values(AssignmentCase{"$TC_DP3[1,2]=120.5", "$TC_DP", 3, 1, 2, 120.5},
                                           AssignmentCase{"$TC_MOP13[4,1]=5", "$TC_MOP", 13, 4, 1, 5.0},
                                           AssignmentCase{"$TC_TP2[1]='DRILL_8'", "$TC_TP", 2, 1, -1,
                                                          std::string("DRILL_8")},
                                           AssignmentCase{"$TC_TP8[1]='B101'", "$TC_TP", 8, 1, -1, int32_t{5}},
                                           AssignmentCase{"$TC_TP8[1]='b101'", "$TC_TP", 8, 1, -1, std::string("b101")},
                                           AssignmentCase{"$TC_TP2[1]=\"A,B\"", "$TC_TP", 2, 1, -1, std::string("A,B")},
                                           AssignmentCase{"$TC_TP2[1]=''", "$TC_TP", 2, 1, -1, std::string()},
                                           AssignmentCase{"$TC_TP2[1]='x[2]'", "$TC_TP", 2, 1, -1, std::string("x[2]")},
                                           AssignmentCase{"$V='[1]'", "$V", -1, -1, -1, std::string("[1]")},
                                           AssignmentCase{"$X=3", "$X", -1, -1, -1, 3.0},
                                           AssignmentCase{"$TC_TP1[x]=1", "$TC_TP", 1, 0, -1, 1.0},
                                           AssignmentCase{"$TC_TP1[2.5]=1", "$TC_TP", 1, 2, -1, 1.0},
                                           AssignmentCase{"$TC_TP1[3.5]=1", "$TC_TP", 1, 4, -1, 1.0},
                                           AssignmentCase{"$TC_TP1[1] = 4", "$TC_TP", 1, 1, -1, 4.0}));

class FaultyAssignments : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultyAssignments, FailWith5004) {
    const auto trace = test::RunWithSimHost([] {
        const test::ThreadLocale numbers("C");
        std::string name;
        int16_t number = 0;
        int16_t first = 0;
        int16_t second = 0;
        VarValue value;
        EXPECT_FALSE(ParseVar(GetParam(), name, number, first, second, value));
    });
    ASSERT_EQ(trace->Errors().size(), 1u);
    EXPECT_EQ(trace->Errors()[0].module, 4406);
    EXPECT_EQ(trace->Errors()[0].code, 5004);
    EXPECT_TRUE(trace->Errors()[0].text.starts_with("modAsciiToXml.ParseVar:Fehler in Zeile: "));
}

// 40000 is beyond the 32767 of an int16_t, 1E999 beyond the range of a double, and 31 binary
// digits beyond the 30 that BinaryToLong takes. The x that passes as a first subscript fails as
// the second.
INSTANTIATE_TEST_SUITE_P(Lines, FaultyAssignments,
                         ::testing::Values("$TC_DP1[1,x]=1", "$TC_DP1[1,]=1", "$TC_TP1[1]=abc", "$TC_TP1[1]=",
                                           "$TC_TP1[1]", "$TC_TP2[1]='", "$TC_TP2[1]=\"", "$TC_TP1[1=2]", "$TC_TP1[1=2",
                                           "$TC_TP8[1]='B1111111111111111111111111111111'", "$TC_TP1[40000]=1",
                                           "$TC_DP1[1,40000]=1", "$TC_TP1[1]=1E999", "$TC_TP1[1]=1.5.5"));

TEST(BinaryValues, AreRecognisedByTheirLeadingB) {
    EXPECT_TRUE(IsBinaryText("B101"));
    EXPECT_TRUE(IsBinaryText("B00000010"));
    EXPECT_FALSE(IsBinaryText("b101"));
    EXPECT_FALSE(IsBinaryText("B"));
    EXPECT_FALSE(IsBinaryText("BX1"));
    EXPECT_FALSE(IsBinaryText(""));
}

// A character other than 1 adds nothing but still takes up a position: "1x1" is 4 + 0 + 1 = 5.
TEST(BinaryValues, AddTheWeightsOfTheirOnes) {
    EXPECT_EQ(BinaryToLong("101"), 5);
    EXPECT_EQ(BinaryToLong("00000010"), 2);
    EXPECT_EQ(BinaryToLong(""), 0);
    EXPECT_EQ(BinaryToLong("1x1"), 5);
    EXPECT_EQ(BinaryToLong(std::string(30, '1')), (1 << 30) - 1);
    EXPECT_EQ(BinaryToLong("1" + std::string(29, '0')), 1 << 29);
    // The 31 digits are all zeros, so it is the length that overflows and not the value.
    try {
        BinaryToLong(std::string(31, '0'));
        ADD_FAILURE() << "31 digits taken";
    } catch (const Error& error) {
        EXPECT_EQ(error.number, err::kOverflow);
    }
}

}  // namespace
}  // namespace kestwick
