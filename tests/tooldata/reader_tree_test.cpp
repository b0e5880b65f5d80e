// The element tree the reader builds: tool and edge data elements, groups
// and text elements, as the subscripts of the lines climb and descend.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolDataFiles.h"

namespace kestwick {
namespace {

using test::ConvertText;
using test::ToolList;

// Converts small files and compares the complete tree they give. The first subscript selects a
// tool's DataElem, the second an edge's DataElem inside it; the variable name without its final
// digits names the group, and the full name the value element. The reader works from where the
// previous line left it, climbing until the subscripts fit and then descending, so the order of
// lines shapes the tree and an element once left is not entered again. The example file shows the
// usual case, the table the climbs between tools and edges.
constexpr const char* kExampleFile = R"(%TOOLDATA
;tool 1
CHANDATA(1)
$TC_TP1[1]=1
$TC_TP2[1]='DRILL_8'
$TC_TP8[1]='B00000010'
$TC_DP1[1,1]=200
$TC_DP3[1,1]=120.5
$TC_MOP2[1,1]=15
$TC_DP1[1,2]=200
$TC_MPP6[1,3]=1
M30
)";

// Only the value of TC_DP3 is a parameter, as it is the one number with a fraction and so the one
// that changes with the locale. M30 sits in the TC_DP group of edge 2 because a text line is added
// where the reader stands, and the skipped $TC_MPP6 line before it does not move that place.
std::string ExampleTree(const std::string& dp3) {
    return ToolList(
        "<Header>TOOLDATA</Header><Comment>tool 1</Comment><Other>CHANDATA(1)</Other>"
        "<DataElem Index=\"1\">"
        "<TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL_8</TC_TP2><TC_TP8>2</TC_TP8></TC_TP>"
        "<DataElem Index=\"1\"><TC_DP><TC_DP1>200</TC_DP1><TC_DP3>" +
        dp3 +
        "</TC_DP3></TC_DP><TC_MOP><TC_MOP2>15</TC_MOP2></TC_MOP></DataElem>"
        "<DataElem Index=\"2\"><TC_DP><TC_DP1>200</TC_DP1><Other>M30</Other></TC_DP></DataElem>"
        "</DataElem>");
}

TEST(ReaderTree, ExampleFileGivesToolEdgesGroupsAndTextElements) {
    const auto result = ConvertText(kExampleFile);
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(result.xml, ExampleTree("120.5"));
    EXPECT_TRUE(result.trace->Errors().empty());
}

TEST(ReaderTree, NumbersTakeTheDecimalCommaOfTheLocale) {
    // The temporary only probes whether the locale exists on this machine and is gone at the end
    // of the line; ConvertText sets the locale for itself. Without the probe a missing locale
    // would look like a wrong number.
    ASSERT_TRUE(test::ThreadLocale(test::kGermanLocale).Installed());
    const auto result = ConvertText(kExampleFile, test::kGermanLocale);
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(result.xml, ExampleTree("120,5"));
}

// The file is a plain C string here, so a case cannot contain a NUL.
struct TreeCase {
    const char* name;
    const char* file;
    std::string tree;
};

class ReaderTreeShapes : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ReaderTreeShapes, BuildTheTree) {
    const auto result = ConvertText(GetParam().file);
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(result.xml, GetParam().tree);
}

// Lines for a tool seen earlier are not merged: after tool 2, tool 1 gets a second DataElem with
// Index 1. Coming back from an edge to its own tool keeps the DataElem but opens a second TC_TP
// group. With the same variable in both lines the level decides: from edge to edge a new group
// opens, from TC_TP1[1] to TC_TP1[2] none does, and the value sits directly in the DataElem. $B2
// without subscripts climbs out of tool 1 to ToolList, and the comment after it stays there. All
// final digits are cut for the group, so TC_MOP13 goes to TC_MOP.
INSTANTIATE_TEST_SUITE_P(
    Climbing, ReaderTreeShapes,
    ::testing::Values(
        TreeCase{"TextOnly", "%_N_TOOL\n;just text\nM30\n",
                 ToolList("<Header>_N_TOOL</Header><Comment>just text</Comment><Other>M30</Other>")},
        // The edge line of tool 2 sits between the two runs of tool 1.
        TreeCase{"ToolInTwoRuns", "$TC_TP1[1]=1\n$TC_DP1[1,1]=2\n$TC_TP1[2]=3\n$TC_DP1[2,1]=4\n$TC_TP3[1]=5\n",
                 ToolList("<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP>"
                          "<DataElem Index=\"1\"><TC_DP><TC_DP1>2</TC_DP1></TC_DP></DataElem></DataElem>"
                          "<DataElem Index=\"2\"><TC_TP><TC_TP1>3</TC_TP1></TC_TP>"
                          "<DataElem Index=\"1\"><TC_DP><TC_DP1>4</TC_DP1></TC_DP></DataElem></DataElem>"
                          "<DataElem Index=\"1\"><TC_TP><TC_TP3>5</TC_TP3></TC_TP></DataElem>")},
        TreeCase{"ToolLinesAfterEdgeLinesOpenASecondGroup", "$TC_TP1[1]=1\n$TC_DP1[1,1]=2\n$TC_TP3[1]=3\n",
                 ToolList("<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP>"
                          "<DataElem Index=\"1\"><TC_DP><TC_DP1>2</TC_DP1></TC_DP></DataElem>"
                          "<TC_TP><TC_TP3>3</TC_TP3></TC_TP></DataElem>")},
        TreeCase{"NextToolClimbsFromAnEdgeToToolList", "$TC_DP1[1,2]=200\n$TC_TP1[2]=1\n",
                 ToolList("<DataElem Index=\"1\"><DataElem Index=\"2\"><TC_DP><TC_DP1>200</TC_DP1></TC_DP>"
                          "</DataElem></DataElem>"
                          "<DataElem Index=\"2\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>")},
        TreeCase{"SameVariableOfTheNextEdge", "$TC_DP1[1,1]=1\n$TC_DP1[1,2]=2\n",
                 ToolList("<DataElem Index=\"1\"><DataElem Index=\"1\"><TC_DP><TC_DP1>1</TC_DP1></TC_DP></DataElem>"
                          "<DataElem Index=\"2\"><TC_DP><TC_DP1>2</TC_DP1></TC_DP></DataElem></DataElem>")},
        TreeCase{"SameEdgeOfTheNextTool", "$TC_DP1[1,1]=1\n$TC_DP1[2,1]=2\n",
                 ToolList("<DataElem Index=\"1\"><DataElem Index=\"1\"><TC_DP><TC_DP1>1</TC_DP1></TC_DP></DataElem>"
                          "</DataElem><DataElem Index=\"2\"><DataElem Index=\"1\"><TC_DP><TC_DP1>2</TC_DP1></TC_DP>"
                          "</DataElem></DataElem>")},
        // The climb to ToolList keeps the last name, so no group opens.
        TreeCase{"SameVariableOfTheNextToolLandsWithoutGroup", "$TC_TP1[1]=1\n$TC_TP1[2]=1\n",
                 ToolList("<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>"
                          "<DataElem Index=\"2\"><TC_TP1>1</TC_TP1></DataElem>")},
        TreeCase{"VariablesWithoutSubscriptsStayWhereTheClimbEnds", "$A=1\n$TC_TP1[1]=1\n$B2=5\n;c\n",
                 ToolList("<A>1</A><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>"
                          "<B2>5</B2><Comment>c</Comment>")},
        TreeCase{"NameWithoutDigitsNamesGroupAndValueAlike", "$TC_ABC[3]=1\n$TC_MOP13[3,1]=2\n",
                 ToolList("<DataElem Index=\"3\"><TC_ABC><TC_ABC>1</TC_ABC></TC_ABC>"
                          "<DataElem Index=\"1\"><TC_MOP><TC_MOP13>2</TC_MOP13></TC_MOP></DataElem>"
                          "</DataElem>")}),
    [](const ::testing::TestParamInfo<TreeCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kestwick
