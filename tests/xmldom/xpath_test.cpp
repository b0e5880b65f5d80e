/*
 * Checks selectSingleNode and selectNodes, mostly against one sample document: the order of
 * matches, paths that start at an element, attributes as results, and expressions that are
 * refused. A path without a match gives a nothing handle, whereas an expression that is malformed
 * or does not yield nodes throws an Error.
 */
#include <gtest/gtest.h>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {
namespace {

// The outer DataElem holds a TC_TP, two nested DataElem and then a second TC_TP. Outer and first
// nested element both have Index 1, so the index alone does not tell them apart.
constexpr const char* kTool = R"(<ToolList dataFormat="krn510a">)"
                              R"(<DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL</TC_TP2></TC_TP>)"
                              R"(<DataElem Index="1"><TC_DP><TC_DP1>200</TC_DP1></TC_DP></DataElem>)"
                              R"(<DataElem Index="2"><TC_MOP><TC_MOP2>15</TC_MOP2></TC_MOP></DataElem>)"
                              R"(<TC_TP><TC_TP3>7</TC_TP3></TC_TP></DataElem></ToolList>)";

TEST(XPath, SelectsFirstMatchInDocumentOrder) {
    Document doc = Document::parse(kTool);
    EXPECT_EQ(doc.selectSingleNode("//TC_TP").firstChild().text(), "1");
    EXPECT_EQ(doc.selectSingleNode("//TC_TP/TC_TP3").text(), "7") << "found in the second group";
    EXPECT_EQ(doc.selectSingleNode("//DataElem/DataElem").asElement().getAttribute("Index"), "1");
    EXPECT_FALSE(doc.selectSingleNode("//TC_TP/TC_TP9"));
}

TEST(XPath, PathsFromAnElement) {
    Document doc = Document::parse(kTool);
    const NodeList edges = doc.documentElement().selectNodes("DataElem/DataElem");
    ASSERT_EQ(edges.length(), 2u);
    // A path without leading slashes starts at the element: the TC_MOP of the neighbouring
    // DataElem must not be found from here.
    EXPECT_FALSE(edges.item(0).selectSingleNode("TC_MOP/TC_MOP2"));
    EXPECT_EQ(edges.item(1).selectSingleNode("TC_MOP/TC_MOP2").text(), "15");
    EXPECT_EQ(edges.item(1).selectSingleNode("//TC_DP1").text(), "200") << "// searches the whole document";
    // An index equal to the length gives a nothing handle and does not throw.
    EXPECT_FALSE(edges.item(2));
}

TEST(XPath, SelectNodesKeepsDocumentOrder) {
    Document doc = Document::parse(kTool);
    std::string indexes;
    // Dereferencing the attribute relies on every DataElem in the sample having an Index. A parent
    // comes before its children, so the outer 1 is followed by the nested 1 and 2.
    for (const Node& node : doc.selectNodes("//DataElem")) indexes += *node.asElement().getAttribute("Index");
    EXPECT_EQ(indexes, "112");
}

TEST(XPath, SelectsAttributesAsAttributeNodes) {
    Document doc = Document::parse(kTool);
    Node attr = doc.selectSingleNode("//DataElem/@Index");
    EXPECT_EQ(attr.type(), NodeType::Attribute);
    EXPECT_EQ(attr.text(), "1");
    EXPECT_EQ(attr.nodeName(), "Index");
    EXPECT_EQ(attr.xml(), R"(Index="1")");
    EXPECT_FALSE(attr.isElement());
    // Only the three DataElem count, since ToolList has an attribute of another name.
    EXPECT_EQ(doc.selectNodes("//*[@Index]").length(), 3u);
}

TEST(XPath, InvalidOrNonNodeExpressionsAreRefused) {
    Document doc = Document::parse(kTool);
    // count() and the quoted string are valid XPath but yield a number and a string; the others
    // are malformed or empty.
    for (const char* xpath : {"//", "TC_TP[", "count(//TC_TP)", "'text'", "", "//TC_TP/"}) {
        try {
            doc.selectSingleNode(xpath);
            ADD_FAILURE() << "accepted: " << xpath;
        } catch (const Error& e) {
            EXPECT_EQ(e.number, 5) << xpath;
        }
        EXPECT_THROW(doc.selectNodes(xpath), Error) << xpath;
    }
}

}  // namespace
}  // namespace kestwick::xmldom
