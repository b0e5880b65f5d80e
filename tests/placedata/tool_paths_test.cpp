#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "placedata/ToolPaths.h"
#include "xmldom/XmlDom.h"

namespace kestwick {
namespace {

// Documents where a walk that stops too early, looks at the wrong level or
// loses document order would pick another node than the path does.
const char* const kDocuments[] = {
    R"(<ToolList/>)",
    R"(<TC_TP><TC_TP1>1</TC_TP1></TC_TP>)",
    R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP10>x</TC_TP10></TC_TP>)"
    R"(<DataElem Index="1"><TC_DP><TC_DP1>2</TC_DP1></TC_DP></DataElem>)"
    R"(<DataElem Index="2"><TC_DP><TC_DP1>3</TC_DP1></TC_DP></DataElem>)"
    R"(<TC_TP><TC_TP1>4</TC_TP1><TC_TP3>5</TC_TP3></TC_TP></DataElem></ToolList>)",
    R"(<ToolList><TC_DP><TC_DP1>1</TC_DP1></TC_DP><X><TC_TP3>2</TC_TP3></X>)"
    R"(<DataElem><X><TC_DP><TC_DP1>3</TC_DP1></TC_DP></X><TC_DP><TC_DP1>4</TC_DP1></TC_DP></DataElem>)"
    R"(<DataElem><DataElem><DataElem><TC_TP><TC_TP9/><TC_TP9>6</TC_TP9></TC_TP></DataElem></DataElem></DataElem>)"
    R"(</ToolList>)",
    R"(<?xml version="1.0"?><!-- c --><DataElem><?pi x?><DataElem>t<DataElem/></DataElem>)"
    R"(<p:TC_TP><TC_TP1>7</TC_TP1></p:TC_TP><TC_TP><TC_TP>z</TC_TP><TC_TP2>8</TC_TP2></TC_TP></DataElem>)",
    R"(<ToolList OldValue="r"><DataElem Index="1"><DataElem Index="1"><TC_MOP><TC_MOP2 OldValue="1">2</TC_MOP2>)"
    R"(</TC_MOP></DataElem></DataElem><X><ToolList><DataElem><DataElem Index="3" oldvalue="x"/></DataElem>)"
    R"(</ToolList></X><DataElem><DataElem OldValue=""/></DataElem></ToolList>)",
};

std::vector<xmldom::Node> Nodes(const xmldom::NodeList& list) { return {list.begin(), list.end()}; }

TEST(ToolPaths, TheDocumentWalkFindsWhatThePathsSelect) {
    for (const char* text : kDocuments) {
        const xmldom::Document doc = xmldom::Document::parse(text);
        const xmldom::Element root = doc.documentElement();
        const ToolDocumentNodes nodes =
            FindToolDocumentNodes(root.firstChild() ? root.firstChild() : xmldom::Node(root));
        EXPECT_EQ(nodes.toolGroup, doc.selectSingleNode("//TC_TP")) << text;
        for (std::size_t n = 1; n <= ToolDocumentNodes::kToolValues; ++n) {
            EXPECT_EQ(nodes.toolValues[n - 1], doc.selectSingleNode("//TC_TP/TC_TP" + std::to_string(n)))
                << text << " TC_TP" << n;
        }
        EXPECT_EQ(nodes.firstEdgeDp1, doc.selectSingleNode("//DataElem/TC_DP/TC_DP1")) << text;
        EXPECT_EQ(nodes.edges, Nodes(doc.selectNodes("//DataElem/DataElem"))) << text;
        EXPECT_EQ(ElementsWithAttribute(root, "OldValue"), Nodes(doc.selectNodes("//*[@OldValue]"))) << text;
        EXPECT_EQ(ToolListEdges(root), Nodes(doc.selectNodes("//ToolList/DataElem/DataElem"))) << text;
    }
}

TEST(ToolPaths, RelativeWalksFindWhatTheRelativePathsSelect) {
    const xmldom::Document doc = xmldom::Document::parse(
        R"(<E><TC_MOP><TC_MOP1>1</TC_MOP1></TC_MOP><X><TC_MOP><TC_MOP2>2</TC_MOP2></TC_MOP></X>)"
        R"(<TC_MOP><TC_MOP2>3</TC_MOP2><TC_MOP1>4</TC_MOP1><TC_MOP2>5</TC_MOP2></TC_MOP>)"
        R"(<DataElem><DataElem Index="1"/><X><DataElem/></X></DataElem><DataElem><DataElem Index="2"/></DataElem></E>)");
    const xmldom::Element edge = doc.documentElement();
    const auto values = SelectGroupValues<3>(edge, "TC_MOP", {"TC_MOP1", "TC_MOP2", "TC_MOP3"});
    EXPECT_EQ(values[0], edge.selectSingleNode("TC_MOP/TC_MOP1"));
    EXPECT_EQ(values[1], edge.selectSingleNode("TC_MOP/TC_MOP2"));
    EXPECT_FALSE(values[2]);
    EXPECT_EQ(SelectGroupValue(edge, "TC_MOP", "TC_MOP2").text(), "3");
    EXPECT_EQ(SelectGrandchildren(edge, "DataElem", "DataElem"), Nodes(edge.selectNodes("DataElem/DataElem")));
}

}  // namespace
}  // namespace kestwick
