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
    EXPECT_EQ(doc.childNodes().length(), 1u);
}

TEST(DomStructure, ParseRefusesSecondDocumentElementAndMalformedText) {
    EXPECT_NO_THROW(Document::parse("<a><b/></a>"));
    for (const char* text : {"<a/><b/>", "<a>", "", "<a></b>"}) {
        EXPECT_THROW(Document::parse(text), Error) << text;
    }
}

TEST(DomStructure, NamesMustBeXmlNames) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"TC_TP", true},
        {"TC_MOP11", true},
        {"_x", true},
        {"a-b.c", true},
        {"Größe", true},
        {"", false},
        {"1TC", false},
        {"TC TP", false},
        {"$TC", false},
        {"a[1]", false},
        {"-a", false},
        {"a=b", false},
        {"a'b", false},
        // The Unicode ranges of XML 1.0: é and the middle dot are name
        // characters, the degree sign and the right quote are not, and a
        // digit or the middle dot cannot begin a name.
        {"Gr\xC3\xA9", true},
        {"a\xC2\xB7"
         "b",
         true},
        {"\xC2\xB7"
         "a",
         false},
        {"TC_TP\xC2\xB0"
         "1",
         false},
        {"M\xE2\x80\x99g", false},
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},
        {"a\xCC\x81", true},
        {"\xCC\x81"
         "a",
         false},
        {"a\xC3", false},
        {"a\xC0\xAF", false},
        {"\xF0\x90\x80\x80", true},
    };
    Document doc = Document::create();
    Element root = doc.appendElement("root");
    for (const Case& c : cases) {
        EXPECT_EQ(IsXmlName(c.name), c.valid) << c.name;
        if (c.valid) {
            EXPECT_NO_THROW(root.appendElement(c.name)) << c.name;
            EXPECT_NO_THROW(root.setAttribute(c.name, "v")) << c.name;
        } else {
            EXPECT_THROW(root.appendElement(c.name), Error) << c.name;
            EXPECT_THROW(root.setAttribute(c.name, "v"), Error) << c.name;
        }
    }
}

TEST(DomStructure, AttributesAreAddedOrOverwritten) {
    Document doc = Document::create();
    Element e = doc.appendElement("DataElem");
    EXPECT_FALSE(e.getAttribute("Index"));
    e.setAttribute("Index", "1");
    e.setAttribute("Mag", "");
    e.setAttribute("Index", "2");
    EXPECT_EQ(e.getAttribute("Index"), "2");
    EXPECT_EQ(e.getAttribute("Mag"), "");
    EXPECT_EQ(e.xml(), R"(<DataElem Index="2" Mag=""/>)");
    EXPECT_FALSE(e.getAttribute("index")) << "attribute names are case-sensitive";
}

TEST(DomStructure, AppendChildMovesWithinTheDocumentOnly) {
    Document doc = Document::parse("<r><a><x/></a><b/></r>");
    Node a = doc.selectSingleNode("/r/a");
    Node b = doc.selectSingleNode("/r/b");
    Node x = doc.selectSingleNode("//x");
    b.appendChild(x);
    EXPECT_EQ(doc.xml(), "<r><a/><b><x/></b></r>");
    EXPECT_EQ(x.parentNode(), b);
    EXPECT_THROW(x.appendChild(b), Error) << "a node cannot go below itself";
    Document other = Document::parse("<o/>");
    EXPECT_THROW(other.documentElement().appendChild(a), Error);
}

TEST(DomStructure, NothingHandlesRefuseUse) {
    const Node nothing;
    EXPECT_FALSE(nothing);
    EXPECT_EQ(nothing.type(), NodeType::Nothing);
    try {
        nothing.text();
        FAIL() << "expected a failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.number, 91);
    }
    EXPECT_THROW(nothing.selectSingleNode("//a"), Error);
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
