// How the reader prepares and classifies each line of a file: block
// numbers, blanks, comments, quotes, the values' texts in the document.
#include <gtest/gtest.h>

#include <string>

#include <kestwick/xmldom/XmlDom.h>
#include "tests/support/ToolDataFiles.h"

namespace kestwick {
namespace {

using test::ConvertText;
using test::ToolList;

// Runs short file texts through the whole reader and compares the complete XML, so an extra,
// missing or misplaced element fails a case as surely as a wrong value. The three tables share one
// test body, which also demands that no error is traced, even for lines the reader skips. The
// tests after them parse the resulting XML again to compare texts rather than markup, and switch
// the locale to see how numbers are written. Expected trees are put together by a helper that
// wraps the values in one tool element with its TC_TP group.
std::string Tool(const std::string& index, const std::string& values) {
    return ToolList("<DataElem Index=\"" + index + "\"><TC_TP>" + values + "</TC_TP></DataElem>");
}

// The tree is the whole document as text, ToolList included. The file is a std::string so that it
// can be put together from any bytes.
struct LineCase {
    const char* name;
    std::string file;
    std::string tree;
};

class ReaderLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReaderLines, GiveTheDocument) {
    const auto result = ConvertText(GetParam().file);
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(result.xml, GetParam().tree);
    // Skipped lines and an ignored last line are no failures, so they must leave no error in the
    // trace either.
    EXPECT_TRUE(result.trace->Errors().empty());
}

// A line that is no assignment is kept whole, so "X='a;$b'" stays uncut, while the header
// "%H='c;d'" ends at its semicolon as H='c. Tabs become blanks, which is why "\tM30\t" is kept
// with one blank on each side. A line of nothing but a block number counts as empty. The last line
// takes part only if a line feed ends it: of two assignments the second is lost without one, and a
// file of a single such line gives an empty ToolList.
INSTANTIATE_TEST_SUITE_P(
    Preparation, ReaderLines,
    ::testing::Values(
        LineCase{"BlockNumber", "N20 $TC_TP1[3]=2\n", Tool("3", "<TC_TP1>2</TC_TP1>")},
        LineCase{"LetterNWithoutDigits", "N$TC_TP1[3]=2\n", Tool("3", "<TC_TP1>2</TC_TP1>")},
        LineCase{"TrailingCommentDropped", "$TC_TP1[1]=5 ;duplo\n", Tool("1", "<TC_TP1>5</TC_TP1>")},
        LineCase{"BareCommentAndHeader", ";\n%\n", ToolList("<Comment/><Header/>")},
        LineCase{"CommentTextKeptAsWritten", "  ;  x ; y\n", ToolList("<Comment>  x ; y</Comment>")},
        LineCase{"HeaderLosesItsComment", "%_N_T1_TOA ;x\n", ToolList("<Header>_N_T1_TOA</Header>")},
        // Quotes protect a ";" only in the value of an assignment.
        LineCase{"QuotesOutsideAnAssignmentProtectNoSemicolon", "X='a;$b'\n%H='c;d'\n",
                 ToolList("<Other>X='a;$b'</Other><Header>H='c</Header>")},
        LineCase{"OtherLineKeptAsRead", "CHANDATA(1) ;x\r\n\tM30\t\r\nM17 ;$TC\n",
                 ToolList("<Other>CHANDATA(1) ;x</Other><Other> M30 </Other><Other>M17 ;$TC</Other>")},
        LineCase{"EmptyLinesAddNothing", "\n   \nN10\n\t\r\n$TC_TP1[1]=1\n\n", Tool("1", "<TC_TP1>1</TC_TP1>")},
        LineCase{"MagazinePlacesSkippedInAnyCase", "$TC_MPP6[1,5]=3\n$tc_mpp1[1,1]=1\n$TC_MPP[1]=1\n", ToolList("")},
        LineCase{"LastLineWithoutLineFeedIgnored", "$TC_TP1[1]=1\n$TC_TP1[2]=2", Tool("1", "<TC_TP1>1</TC_TP1>")},
        LineCase{"OnlyALineWithoutLineFeed", "$TC_TP1[1]=1", ToolList("")}, LineCase{"EmptyFile", "", ToolList("")}),
    [](const ::testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

// The text 'B101' is read as binary, 4 + 1 = 5, but only with a capital B and at least one digit;
// 'b101' and 'B' stay texts. 'ABC without its closing quote gives AB, as the last character is
// dropped in the quote's place. Numbers lose leading zeros, trailing zeros, a plus sign and the
// sign of -0. Byte 81 has no character in Windows-1252 and becomes U+0081, so it is not lost.
// Brackets after the equals sign are never subscripts: TC_TP5 with the value [7] lands directly
// below ToolList.
INSTANTIATE_TEST_SUITE_P(
    Values, ReaderLines,
    ::testing::Values(LineCase{"SemicolonInsideQuotesBelongsToTheValue", "$TC_TP2[1]='A;B'\n$TC_TP4[1]=\"C;D\" ;c\n",
                               Tool("1", "<TC_TP2>A;B</TC_TP2><TC_TP4>C;D</TC_TP4>")},
                      LineCase{"QuoteInACommentAfterTheValue", "$TC_TP2[1]='A' ;it's\n",
                               Tool("1", "<TC_TP2>A</TC_TP2>")},
                      LineCase{"CommaAndBracketsInsideTheValue", "$TC_TP2[1]='A,B'\n$TC_TP4[1]='x[2]'\n$TC_TP5='[7]'\n",
                               ToolList("<DataElem Index=\"1\"><TC_TP><TC_TP2>A,B</TC_TP2><TC_TP4>x[2]</TC_TP4></TC_TP>"
                                        "</DataElem><TC_TP5>[7]</TC_TP5>")},
                      LineCase{"QuotedTexts", "$TC_TP2[1]=''\n$TC_TP3[1]=\"DRILL 8\"\n$TC_TP4[1]='ABC\n",
                               Tool("1", "<TC_TP2/><TC_TP3>DRILL 8</TC_TP3><TC_TP4>AB</TC_TP4>")},
                      LineCase{"BinaryTexts", "$TC_TP8[1]='B101'\n$TC_TP9[1]='b101'\n$TC_TP7[1]='B'\n",
                               Tool("1", "<TC_TP8>5</TC_TP8><TC_TP9>b101</TC_TP9><TC_TP7>B</TC_TP7>")},
                      LineCase{"NumbersWrittenPlain",
                               "$TC_TP1[1]=007\n$TC_TP3[1]=1.50\n$TC_TP4[1]=+3\n$TC_TP5[1]= -0\n$TC_TP6[1]=1E3\n",
                               Tool("1",
                                    "<TC_TP1>7</TC_TP1><TC_TP3>1.5</TC_TP3><TC_TP4>3</TC_TP4><TC_TP5>0</TC_TP5>"
                                    "<TC_TP6>1000</TC_TP6>")},
                      LineCase{"WindowsCharacters", "$TC_TP2[1]=\"\x80\xE4\x81\xFF\"\n",
                               Tool("1", "<TC_TP2>\xE2\x82\xAC\xC3\xA4\xC2\x81\xC3\xBF</TC_TP2>")}),
    [](const ::testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

// Only the first subscript is this lenient: [x] and [] both give 0, whereas a second subscript
// that is no number fails its line with 5004.
INSTANTIATE_TEST_SUITE_P(
    Subscripts, ReaderLines,
    ::testing::Values(LineCase{"FirstSubscriptThatIsNoNumberIsZero", "$TC_TP1[x]=1\n$TC_TP3[]=2\n",
                               Tool("0", "<TC_TP1>1</TC_TP1><TC_TP3>2</TC_TP3>")},
                      LineCase{"BlanksAroundSubscripts", "$TC_DP1[ 2 , 3 ]=1\n",
                               ToolList("<DataElem Index=\"2\"><DataElem Index=\"3\"><TC_DP><TC_DP1>1</TC_DP1></TC_DP>"
                                        "</DataElem></DataElem>")},
                      // -1 stands for a missing subscript.
                      LineCase{"MinusOneIsNoSubscript", "$TC_TP1[-1]=1\n", ToolList("<TC_TP1>1</TC_TP1>")}),
    [](const ::testing::TestParamInfo<LineCase>& testCase) { return std::string(testCase.param.name); });

// A text comes back as written whichever way its line is read: continuing
// the assignment before it, as a plain assignment, or the general way.
TEST(ReaderLines, TextsComeBackAsWrittenFromEveryKindOfLine) {
    struct Text {
        std::string written;  // Windows-1252
        std::string read;     // UTF-8
    };
    // The texts are chosen for what could be mistaken for something else: XML markup and
    // references, quotes inside quotes, blanks at the ends, and the signs that divide an
    // assignment.
    const Text texts[] = {{"a&b", "a&b"},
                          {"<x>", "<x>"},
                          {"]]>", "]]>"},
                          {"\"q\"", "\"q\""},
                          {"it's", "it's"},
                          {" ", " "},
                          {"  a  ", "  a  "},
                          {"", ""},
                          {"&amp;&#60;", "&amp;&#60;"},
                          {"<!--c-->", "<!--c-->"},
                          {"x=y[1],2", "x=y[1],2"},
                          {"\xE4\x80", "\xC3\xA4\xE2\x82\xAC"}};
    for (const Text& text : texts) {
        const std::string quoted = "'" + text.written + "'";
        // TC_TP2 continues the tool and group of the line before it, and the first TC_DP line
        // opens a new edge. The last two need preparation first, one for its block number and one
        // for its trailing comment.
        const auto result = ConvertText("$TC_TP1[1]=1\n$TC_TP2[1]=" + quoted + "\n$TC_DP1[1,1]=" + quoted +
                                        "\nN5 $TC_DP2[1,1]=" + quoted + "\n$TC_DP3[1,1]=" + quoted + " ;c\n");
        ASSERT_TRUE(result.converted) << text.written;
        // Parsing undoes the escaping, so the comparison below sees the text itself and does not
        // depend on how the reader escapes it.
        const xmldom::Document doc = xmldom::Document::parse(result.xml);
        for (const char* path : {"//TC_TP2", "//TC_DP1", "//TC_DP2", "//TC_DP3"}) {
            const xmldom::Node element = doc.selectSingleNode(path);
            ASSERT_TRUE(element) << path;
            EXPECT_EQ(element.text(), text.read) << path << " of " << text.written;
            // An empty text must leave no text node at all, and any other text exactly one. This
            // catches a blank text that gets lost and a text split at its special characters.
            EXPECT_EQ(element.childNodes().length(), text.read.empty() ? 0 : 1) << path << " of " << text.written;
        }
    }
}

// The file may use either sign: 1.25 is written with the locale's comma, and 2,5 is taken as a
// number too, its comma not being a divider of subscripts.
TEST(ReaderLines, PointNumbersInTheDecimalCommaLocale) {
    const auto result = ConvertText("$TC_DP3[1,1]=1.25\n$TC_DP4[1,1]=2,5\n", test::kGermanLocale);
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(result.xml, ToolList("<DataElem Index=\"1\"><DataElem Index=\"1\"><TC_DP><TC_DP3>1,25</TC_DP3>"
                                   "<TC_DP4>2,5</TC_DP4></TC_DP></DataElem></DataElem>"));
}

}  // namespace
}  // namespace kestwick
