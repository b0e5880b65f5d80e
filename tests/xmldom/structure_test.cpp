/*
 * Checks the rules for the shape of the tree as the handles show them: a single document element,
 * one attribute per name, moves only inside a document, and navigation that ends in a nothing
 * handle. The cases build or parse a small document, change it through handles and compare the
 * resulting text or nodes. What is refused has to throw an Error.
 */
#include <gtest/gtest.h>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {
namespace {

TEST(DomStructure, DocumentTakesOneDocumentElement) {
    Document doc = Document::create();
    EXPECT_FALSE(doc.documentElement());
    Element root = doc.appendElement("ToolList");
    EXPECT_EQ(doc.documentElement(), root);
    EXPECT_THROW(doc.appendElement("ToolList"), Error);
    // The refused second element must not have been left in the tree by the failed call.
    EXPECT_EQ(doc.childNodes().length(), 1u);
}

TEST(DomStructure, ParseRefusesSecondDocumentElementAndMalformedText) {
    EXPECT_NO_THROW(Document::parse("<a><b/></a>"));
    // In turn: two document elements, a missing end tag, no element at all, and an end tag that
    // does not match.
    for (const char* text : {"<a/><b/>", "<a>", "", "<a></b>"}) {
        EXPECT_THROW(Document::parse(text), Error) << text;
    }
}

TEST(DomStructure, AttributesAreAddedOrOverwritten) {
    Document doc = Document::create();
    Element e = doc.appendElement("DataElem");
    EXPECT_FALSE(e.getAttribute("Index"));
    e.setAttribute("Index", "1");
    e.setAttribute("Mag", "");
    // Setting Index again changes the value in place, so it still stands before Mag in the text
    // below.
    e.setAttribute("Index", "2");
    EXPECT_EQ(e.getAttribute("Index"), "2");
    // An attribute with an empty value is present and gives "", whereas a missing one gives a
    // result that tests false.
    EXPECT_EQ(e.getAttribute("Mag"), "");
    EXPECT_EQ(e.xml(), R"(<DataElem Index="2" Mag=""/>)");
    EXPECT_FALSE(e.getAttribute("index")) << "attribute names are case-sensitive";
}

TEST(DomStructure, AppendChildMovesWithinTheDocumentOnly) {
    Document doc = Document::parse("<r><a><x/></a><b/></r>");
    Node a = doc.selectSingleNode("/r/a");
    Node b = doc.selectSingleNode("/r/b");
    Node x = doc.selectSingleNode("//x");
    // x already has a parent, so appending it takes it out of a, which is left empty.
    b.appendChild(x);
    EXPECT_EQ(doc.xml(), "<r><a/><b><x/></b></r>");
    EXPECT_EQ(x.parentNode(), b);
    // This rests on the move above: x is now a child of b, so putting b below x would close a
    // loop.
    EXPECT_THROW(x.appendChild(b), Error) << "a node cannot go below itself";
    Document other = Document::parse("<o/>");
    EXPECT_THROW(other.documentElement().appendChild(a), Error);
}

TEST(DomStructure, NothingHandlesRefuseUse) {
    const Node nothing;
    EXPECT_FALSE(nothing);
    EXPECT_EQ(nothing.type(), NodeType::Nothing);
    // Written out as try and catch because the error's number is checked too, which EXPECT_THROW
    // cannot do.
    try {
        nothing.text();
        FAIL() << "expected a failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.number, 91);
    }
    EXPECT_THROW(nothing.selectSingleNode("//a"), Error);
    // asElement does not throw on a nothing handle, unlike text and selectSingleNode.
    EXPECT_FALSE(nothing.asElement());
}

TEST(DomStructure, NavigationAndNames) {
    Document doc = Document::parse("<ToolList><DataElem Index=\"1\">t<TC_TP/></DataElem></ToolList>");
    Element root = doc.documentElement();
    EXPECT_EQ(root.parentNode(), doc);
    EXPECT_EQ(doc.nodeName(), "#document");
    Node data = root.firstChild();
    EXPECT_EQ(data.baseName(), "DataElem");
    Node text = data.firstChild();
    EXPECT_EQ(text.type(), NodeType::Text);
    EXPECT_EQ(text.nodeName(), "#text");
    EXPECT_EQ(text.nextSibling().nodeName(), "TC_TP");
    EXPECT_FALSE(text.nextSibling().nextSibling());
    EXPECT_EQ(data.ownerDocument(), doc);
}

}  // namespace
}  // namespace kestwick::xmldom
