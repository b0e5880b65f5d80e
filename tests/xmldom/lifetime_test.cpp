#include <gtest/gtest.h>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {
namespace {

// An element handle alone must keep its document: a ViewId record holds a
// tool element long after the reader's document variable is gone.
TEST(Lifetime, ElementHandleKeepsItsDocument) {
    Element tool;
    NodeList edges;
    {
        Document doc = Document::parse("<ToolList><DataElem Index=\"1\"><DataElem Index=\"2\"/></DataElem></ToolList>");
        tool = doc.documentElement().selectSingleNode("DataElem").asElement();
        edges = doc.selectNodes("//DataElem/DataElem");
    }
    EXPECT_EQ(tool.getAttribute("Index"), "1");
    EXPECT_EQ(tool.parentNode().nodeName(), "ToolList");
    EXPECT_EQ(tool.ownerDocument().documentElement().nodeName(), "ToolList");
    ASSERT_EQ(edges.length(), 1u);
    EXPECT_EQ(edges.item(0).parentNode(), tool);
}

TEST(Lifetime, CopiesAreTheVerySameNode) {
    Document doc = Document::parse("<a><b/><b/></a>");
    const Node first = doc.selectSingleNode("//b");
    const Node again = doc.documentElement().firstChild();
    EXPECT_EQ(first, again);
    EXPECT_FALSE(first == first.nextSibling());
    EXPECT_FALSE(first == Document::parse("<a><b/><b/></a>").selectSingleNode("//b"));
}

}  // namespace
}  // namespace kestwick::xmldom
