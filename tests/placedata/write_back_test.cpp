// The write-back into the stored tool: a value written into its target
// replaces the target's content, stored edges below it included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestwick::test
