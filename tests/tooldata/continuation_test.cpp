// Lines read in place from a file's bytes: a plain assignment, and one that
// continues the assignment before it. Each must give what the general parse
// of the same line gives, or leave the line to it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tooldata/Continuation.h"
#include "tooldata/LineParser.h"

namespace kestwick {
namespace {

void ExpectSameParts(const ParsedLine& inPlace, const ParsedLine& general, const std::string& line) {
    EXPECT_EQ(inPlace.kind, general.kind) << line;
    EXPECT_EQ(inPlace.name, general.name) << line;
    EXPECT_EQ(inPlace.number, general.number) << line;
    EXPECT_EQ(inPlace.first, general.first) << line;
    EXPECT_EQ(inPlace.second, general.second) << line;
    EXPECT_EQ(inPlace.text, general.text) << line;
}

struct InPlaceCase {
    std::string line;
    bool readInPlace;
};

// The line is followed by its LF and the next line, as in a file.
class PlainLine : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(PlainLine, GivesWhatTheGeneralParseGives) {
    const InPlaceCase& given = GetParam();
    for (const char* separator : {".", ","}) {
        std::string scratch;
        std::string generalScratch;
        ParsedLine parts;
        std::size_t length = 0;
        const std::string bytes = given.line + "\n$TC_TP1[2]=1\n";
        ASSERT_EQ(ParsePlainLine(bytes, separator, scratch, parts, length), given.readInPlace) << given.line;
        if (!given.readInPlace) continue;
        EXPECT_EQ(length, given.line.size());
        ExpectSameParts(parts, ParseLine(given.line, separator, generalScratch), given.line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlainLine,
    ::testing::Values(InPlaceCase{"$TC_DP12[1,2]=120.5", true}, InPlaceCase{"$TC_TP1[1]=007", true},
                      InPlaceCase{"$TC_TP2[1]='a&b<c>'", true}, InPlaceCase{"$TC_TP8[1]='B101'", true},
                      InPlaceCase{"$AC_MARKER=1", true}, InPlaceCase{"$A[1]= 4", true},
                      // comment lines, their text trimmed at its end as the general way trims it
                      InPlaceCase{";tool 1", true}, InPlaceCase{"; a ;b  ", true}, InPlaceCase{";", true},
                      InPlaceCase{";  ", true}, InPlaceCase{";\x7F", true}, InPlaceCase{";a\x01", false},
                      InPlaceCase{";a\r", false}, InPlaceCase{";\xE4", false}, InPlaceCase{" ;a", false},
                      // a value the general parse refuses is left to it, to report
                      InPlaceCase{"$TC_TP1[1]=x", false}, InPlaceCase{"$TC_TP1[1]=", false},
                      // forms of the general way
                      InPlaceCase{"$A[1]=4 ", false}, InPlaceCase{"$A[1]=4;c", false},
                      InPlaceCase{"N10 $A[1]=4", false}, InPlaceCase{"$A[12345]=4", false},
                      InPlaceCase{"$A[1] =4", false}, InPlaceCase{"N1 ;c", false},
                      // bytes the reading translates
                      InPlaceCase{"$A[1]=4\r", false}, InPlaceCase{"$A[1]=\t4", false},
                      InPlaceCase{"$A[1]='\xE4'", false}));

TEST(PlainLine, NeedsItsLineFeed) {
    std::string scratch;
    ParsedLine parts;
    std::size_t length = 0;
    EXPECT_FALSE(ParsePlainLine("$TC_TP1[1]=1", ".", scratch, parts, length));
    EXPECT_FALSE(ParsePlainLine("", ".", scratch, parts, length));
}

// The assignment a line continues, the line, and whether it is read in
// place as a continuation.
struct ContinuedCase {
    std::string previous;
    std::string line;
    bool continues;
};

class ContinuedLine : public ::testing::TestWithParam<ContinuedCase> {};

// Set from the numbers and, as a plain assignment's line sets it, with the
// subscripts as that line wrote them.
TEST_P(ContinuedLine, GivesWhatTheGeneralParseGives) {
    const ContinuedCase& given = GetParam();
    for (const bool asWritten : {false, true}) {
        for (const char* separator : {".", ","}) {
            std::string scratch;
            const ParsedLine previous = ParseLine(given.previous, separator, scratch);
            ASSERT_EQ(previous.kind, LineKind::Assignment) << given.previous;
            Continuation continuation;
            continuation.Set(previous.name, previous.first, previous.second,
                             asWritten ? previous.plainSubscripts : std::string_view());

            ContinuedAssignment continued;
            const std::string bytes = given.line + "\n;next\n";
            ASSERT_EQ(continuation.Parse(bytes, separator, scratch, continued), given.continues)
                << given.line << (asWritten ? " (as written)" : "");
            if (!given.continues) continue;
            const std::string text(continued.text);
            std::string generalScratch;
            const ParsedLine general = ParseLine(given.line, separator, generalScratch);
            ASSERT_EQ(general.kind, LineKind::Assignment) << given.line;
            EXPECT_EQ(general.name, previous.name) << given.line;
            EXPECT_EQ(general.first, previous.first) << given.line;
            EXPECT_EQ(general.second, previous.second) << given.line;
            EXPECT_EQ(continued.elementName, std::string(general.name.substr(1)) + std::to_string(general.number))
                << given.line;
            EXPECT_EQ(text, general.text) << given.line;
            EXPECT_EQ(continued.length, given.line.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ContinuedLine,
    ::testing::Values(
        ContinuedCase{"$TC_DP3[1,2]=120.5", "$TC_DP4[1,2]=0", true},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP12[1,2]=4.25", true},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP0[1,2]=0.0001", true},
        ContinuedCase{"$TC_TP1[1234]=1", "$TC_TP2[1234]='a&b<c>\"'", true},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP8[1]='B101'", true}, ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=007", true},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=1.50", true},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=0.00001", true}, ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=.5", true},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=1E3", true},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=1234567890123456", true},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP3[1]=' '", true},
        ContinuedCase{"$TC_TP1[10000,4]=1", "$TC_TP3[10000,4]=2", true},
        ContinuedCase{"$TC_TP1[32767]=1", "$TC_TP3[32767]=2", true}, ContinuedCase{"$X1=1", "$X2=2", true},
        ContinuedCase{"N5 $TC_TP1[ 1 ]=1", "$TC_TP2[1]=2", true},
        // another name, other subscripts or other forms of the same: the general way
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_MOP4[1,2]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP4[1,3]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP4[01,2]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP4[1]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP05[1,2]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP123[1,2]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DP[1,2]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", "$TC_DPX4[1,2]=0", false},
        ContinuedCase{"$TC_DP3[1,2]=1", " $TC_DP4[1,2]=0", false},
        // a name that ends with a digit takes the next digit into its number
        ContinuedCase{"$TC_DP123[1,2]=1", "$TC_DP14[1,2]=0", false},
        ContinuedCase{"$TC_DP123[1,2]=1", "$TC_DP145[1,2]=0", false},
        // subscripts that are not written plain
        ContinuedCase{"$TC_DP3[-1,2]=1", "$TC_DP4[-1,2]=0", false},
        ContinuedCase{"$TC_DP3[,2]=1", "$TC_DP4[0,2]=0", true},
        // values the general way refuses or writes otherwise
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]=x", false}, ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]=", false},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]=4 ", false}, ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]=4;c", false},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]='a;b'", false},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]=4\r", false}, ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]=\t4", false},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]='\xE4'", false},
        ContinuedCase{"$TC_TP1[1]=1", "$TC_TP2[1]='\x01'", false}));

// Subscripts with leading zeros, set as the line wrote them: the same bytes
// continue the assignment and read as its numbers; the numbers' own text is
// left to the general way.
TEST(ContinuedLine, TakesTheSubscriptsAsWritten) {
    std::string scratch;
    const ParsedLine previous = ParseLine("$TC_DP3[01,02]=1", ".", scratch);
    Continuation continuation;
    continuation.Set(previous.name, previous.first, previous.second, previous.plainSubscripts);
    ContinuedAssignment line;
    ASSERT_TRUE(continuation.Parse("$TC_DP4[01,02]=0\n", ".", scratch, line));
    EXPECT_EQ(line.elementName, "TC_DP4");
    const ParsedLine general = ParseLine("$TC_DP4[01,02]=0", ".", scratch);
    EXPECT_EQ(general.first, previous.first);
    EXPECT_EQ(general.second, previous.second);
    EXPECT_FALSE(continuation.Parse("$TC_DP4[1,2]=0\n", ".", scratch, line));
}

TEST(ContinuedLine, NeedsItsLineFeedAndAContinuableAssignment) {
    std::string scratch;
    ContinuedAssignment line;
    Continuation continuation;
    EXPECT_FALSE(continuation.Parse("$TC_TP2[1]=2\n", ".", scratch, line));  // nothing set yet
    continuation.Set("$TC_TP", 1, -1);
    EXPECT_FALSE(continuation.Parse("$TC_TP2[1]=2", ".", scratch, line));
    EXPECT_TRUE(continuation.Parse("$TC_TP2[1]=2\n", ".", scratch, line));
    for (const char* name : {"$TC-TP", "$", "TC_TP", "$TC_TP1", "$TC_TOOL_PARAMETER_NAME_IN_FULL"}) {
        continuation.Set(name, 1, -1);
        EXPECT_FALSE(continuation.Parse(std::string(name) + "2[1]=2\n", ".", scratch, line)) << name;
    }
    // The names a plain assignment can have, set with its subscripts as written.
    for (const char* name : {"$", "$TC_TP1", "$TC_TOOL_PARAMETER_NAME_IN_FULL"}) {
        continuation.Set(name, 1, -1, "[1]=");
        EXPECT_FALSE(continuation.Parse(std::string(name) + "2[1]=2\n", ".", scratch, line)) << name;
    }
    continuation.Set("$TC_TP", 1, -1, "[1]=");
    EXPECT_TRUE(continuation.Parse("$TC_TP2[1]=2\n", ".", scratch, line));
    continuation.Set("$TC_TP", -1, 2);
    EXPECT_FALSE(continuation.Parse("$TC_TP2[-1,2]=2\n", ".", scratch, line));
}

}  // namespace
}  // namespace kestwick
