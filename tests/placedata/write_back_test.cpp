// The write-back into the stored tool: a value written into its target
// replaces the target's content, stored edges below it included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "tests/support/FreshScene.h"
#include "tests/support/PlaceDataScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Empty elements around the nested edge, enough that the nodes around it
// fill whole pages of the document's memory, which go when the content
// goes: a handle left on the nested edge then points at freed memory.
std::string Filler() {
    std::string filler;
    for (int i = 0; i < 3000; ++i) filler += "<x/>";
    return filler;
}

// The first edge's TC_MOP2 holds, beside its text, a tool of its own whose
// edge 5 comes before the stored tool's own edge 5.
std::string StoredTool() {
    return R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)"
           R"(<DataElem Index="1"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2>30)" +
           Filler() + R"(<ToolList><DataElem><DataElem Index="5"><TC_MOP><TC_MOP2>40</TC_MOP2></TC_MOP>)" +
           "</DataElem></DataElem></ToolList>" + Filler() +
           R"(</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem>)"
           R"(<DataElem Index="5"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2>50</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP>)"
           R"(</DataElem></DataElem></ToolList>)";
}

constexpr const char* kHandedBack =
    R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)"
    R"(<DataElem Index="1"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2 OldValue="30">20</TC_MOP2><TC_MOP11>60</TC_MOP11>)"
    R"(</TC_MOP></DataElem><DataElem Index="5"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2 OldValue="40">10</TC_MOP2>)"
    R"(<TC_MOP11>60</TC_MOP11></TC_MOP></DataElem></DataElem></ToolList>)";

TEST(WriteBack, AnEdgeThatAnEarlierValueReplacedTakesNoLaterValue) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(StoredTool());
        auto proxy = s.HandOverProxy();
        proxy->toolData = xmldom::Document::parse(kHandedBack).documentElement();
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(24));
        EXPECT_THAT(s.WorkerErrors(), IsEmpty());
        const xmldom::NodeList edges = s.stored.selectNodes("/ToolList/DataElem/DataElem");
        ASSERT_EQ(edges.length(), 2U);
        EXPECT_EQ(edges.item(0).selectSingleNode("TC_MOP/TC_MOP2").xml(), "<TC_MOP2>20</TC_MOP2>")
            << "the nested tool went with the old content";
        // Edge 5 of the nested tool was the first edge 5: the value for it is
        // written nowhere, not into the next edge of that number.
        EXPECT_EQ(edges.item(1).selectSingleNode("TC_MOP/TC_MOP2").text(), "50");
        proxy->DropHandler();
    });
}

// Two stored edges of the same number; the first takes the edited values.
constexpr const char* kTwoEdgesFive =
    R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)"
    R"(<DataElem Index="5"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2>50</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem>)"
    R"(<DataElem Index="5"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2>50</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem>)"
    R"(</DataElem></ToolList>)";

std::string EdgeFiveHandedBack(const std::string& value) {
    return R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)"
           R"(<DataElem Index="5"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2 OldValue="50">)" +
           value + R"(</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem></DataElem></ToolList>)";
}

// The stored edges' TC_MOP2 texts in document order, joined by ",".
std::string StoredValues(const xmldom::Node& stored) {
    std::string values;
    for (const xmldom::Node& value : stored.selectNodes("//ToolList/DataElem/DataElem/TC_MOP/TC_MOP2")) {
        values += (values.empty() ? "" : ",") + value.text();
    }
    return values;
}

struct ChangeCase {
    const char* name;
    // What the host does to the stored tool between two write commands;
    // given the tool's element and its two edges.
    std::function<void(const xmldom::Element& tool, const xmldom::Element& first, const xmldom::Element& second)>
        change;
    const char* valuesAfter;  // after the second command, which writes 30
};

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

class ChangedBetweenCommands : public ::testing::TestWithParam<ChangeCase> {};

// The edges a write command found may be kept for the next one only while
// the stored document's nodes and attributes stay as they were: after any
// change the next command finds the edges anew.
TEST_P(ChangedBetweenCommands, TheNextCommandWritesIntoTheEdgeThatIsFirstNow) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(kTwoEdgesFive);
        auto proxy = s.HandOverProxy();
        proxy->toolData = xmldom::Document::parse(EdgeFiveHandedBack("20")).documentElement();
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        ASSERT_EQ(StoredValues(s.stored), "20,50");

        const xmldom::Element tool = s.stored.selectSingleNode("DataElem").asElement();
        const xmldom::NodeList edges = tool.selectNodes("DataElem");
        GetParam().change(tool, edges.item(0).asElement(), edges.item(1).asElement());
        proxy->toolData = xmldom::Document::parse(EdgeFiveHandedBack("30")).documentElement();
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(24, 24));
        EXPECT_THAT(s.WorkerErrors(), IsEmpty());
        EXPECT_EQ(StoredValues(s.stored), GetParam().valuesAfter);
        proxy->DropHandler();
    });
}

using Edge = const xmldom::Element&;

INSTANTIATE_TEST_SUITE_P(
    WriteBack, ChangedBetweenCommands,
    ::testing::Values(
        ChangeCase{"Nothing", [](Edge, Edge, Edge) {}, "30,50"},
        ChangeCase{"FirstEdgeMovedBehindTheSecond", [](Edge tool, Edge first, Edge) { tool.appendChild(first); },
                   "30,20"},
        ChangeCase{"FirstEdgeRenumbered", [](Edge, Edge first, Edge) { first.setAttribute("Index", "7"); }, "20,30"},
        ChangeCase{"FirstEdgeRenumberedThroughItsAttribute",
                   [](Edge, Edge first, Edge) { first.getAttributeNode("Index").setText("7"); }, "20,30"},
        ChangeCase{"FirstEdgeLosesItsNumber", [](Edge, Edge first, Edge) { first.removeAttribute("Index"); }, "20,30"},
        ChangeCase{"EdgesRemoved",
                   [](Edge tool, Edge, Edge) {
                       tool.setText("");
                       const xmldom::Element group = tool.appendElement("TC_TP");
                       group.appendElement("TC_TP8").setText("2");
                       group.appendElement("TC_TP9").setText("1");
                   },
                   ""},
        ChangeCase{"EdgeAdded",
                   [](Edge tool, Edge first, Edge second) {
                       first.removeAttribute("Index");
                       second.removeAttribute("Index");
                       const xmldom::Element added = tool.appendElement("DataElem");
                       added.setAttribute("Index", "5");
                       added.appendElement("TC_MOP").appendElement("TC_MOP2").setText("70");
                   },
                   "20,50,30"}),
    [](const ::testing::TestParamInfo<ChangeCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kestwick::test
