#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "tests/support/ErrorNumber.h"
#include "xmldom/TreeBuilder.h"

namespace kestwick::xmldom {
namespace {

TEST(TreeBuilder, AppendsBelowTheCurrentElementAndClimbsBack) {
    const Document doc = Document::parse("<List><Old/></List>");
    TreeBuilder tree(doc.documentElement());
    tree.descend("A");
    tree.addAttribute("k", "v&\"<");
    tree.appendTextElement("T", "a<b&c");
    tree.appendTextElement("E", "");
    tree.up();
    tree.descend("B");
    tree.up();
    tree.appendTextElement("C", std::string_view("xyz").substr(0, 2));
    tree.finish();
    EXPECT_EQ(doc.xml(), "<List><Old/><A k=\"v&amp;&quot;&lt;\"><T>a&lt;b&amp;c</T><E/></A><B/><C>xy</C></List>");
    EXPECT_EQ(doc.selectSingleNode("//T").text(), "a<b&c");
    EXPECT_EQ(doc.selectSingleNode("//A").asElement().getAttribute("k"), "v&\"<");
    EXPECT_TRUE(doc.selectSingleNode("//E").childNodes().empty());
}

// Each text comes back as it was given, as the one text node of its element.
TEST(TreeBuilder, TextsComeBackAsGiven) {
    const char* const texts[] = {
        " ", "  a  ", "&amp;", "&#60;", "<![CDATA[x]]>", "<!-- c -->", "]]>", "\"'>", "a;b", "\xC3\xA4\xE2\x82\xAC",
    };
    for (const char* text : texts) {
        const Document doc = Document::parse("<List/>");
        TreeBuilder tree(doc.documentElement());
        tree.descend("A");
        tree.appendTextElement("T", text);
        tree.finish();
        const Node element = doc.selectSingleNode("/List/A/T");
        ASSERT_TRUE(element) << text;
        EXPECT_EQ(element.childNodes().length(), 1) << text;
        EXPECT_EQ(element.firstChild().type(), NodeType::Text) << text;
        EXPECT_EQ(element.text(), text);
    }
}

// The document gets complete runs of elements: nothing of an open element
// before it is closed, and at the start element a run once it fills a block.
TEST(TreeBuilder, HandsOverCompleteRunsOfElements) {
    const Document doc = Document::parse("<List/>");
    TreeBuilder tree(doc.documentElement());
    const std::string text(1000, 'x');
    tree.descend("A");
    for (int i = 0; i < 200; ++i) tree.appendTextElement("T", text);
    EXPECT_FALSE(tree.takeAdded());
    EXPECT_EQ(doc.xml(), "<List/>");
    tree.up();
    EXPECT_TRUE(tree.takeAdded());
    EXPECT_FALSE(tree.takeAdded());
    EXPECT_EQ(doc.selectNodes("/List/A/T").length(), 200);

    tree.appendTextElement("S", "short");
    EXPECT_FALSE(tree.takeAdded());
    int written = 1;
    while (!tree.takeAdded()) {
        tree.appendTextElement("S", text);
        ++written;
    }
    EXPECT_EQ(doc.selectNodes("/List/S").length(), written);
}

TEST(TreeBuilder, FinishClosesTheOpenElementsAndStartsAgainAtTheStart) {
    const Document doc = Document::parse("<List/>");
    TreeBuilder tree(doc.documentElement());
    tree.descend("A");
    tree.addAttribute("Index", "1");
    tree.descend("B");
    tree.appendTextElement("T", "x");
    tree.descend("C");
    tree.finish();
    EXPECT_TRUE(tree.takeAdded());
    tree.appendTextElement("D", "y");
    tree.up();  // at the start element: nothing to climb
    tree.finish();
    EXPECT_EQ(doc.xml(), "<List><A Index=\"1\"><B><T>x</T><C/></B></A><D>y</D></List>");
}

TEST(TreeBuilder, KeepsItsDocumentAliveAndRefusesNothing) {
    std::optional<TreeBuilder> tree;
    {
        const Document doc = Document::parse("<List/>");
        tree.emplace(doc.documentElement());
    }
    // Every handle is gone: the builder's reference keeps the tree (the
    // sanitizer build sees any use after free).
    tree->descend("A");
    tree->appendTextElement("T", "x");
    tree->finish();
    EXPECT_EQ(test::ErrorNumberOf([] { TreeBuilder{Element()}; }), err::kMissingObject);
}

TEST(TreeBuilder, MisuseFailsAndDropsWhatCannotBeParsed) {
    const Document doc = Document::parse("<List/>");
    TreeBuilder tree(doc.documentElement());
    tree.descend("A");
    tree.appendTextElement("T", "x");
    EXPECT_EQ(test::ErrorNumberOf([&tree] { tree.addAttribute("k", "v"); }), err::kInvalidArgument);
    tree.up();
    // A name that was not checked: the run cannot be parsed and is dropped.
    tree.appendTextElement("1T", "y");
    EXPECT_EQ(test::ErrorNumberOf([&tree] { tree.finish(); }), err::kInvalidArgument);
    tree.appendTextElement("U", "z");
    tree.finish();
    EXPECT_NE(doc.xml().find("<U>z</U>"), std::string::npos);
    EXPECT_EQ(doc.xml().find("1T"), std::string::npos);
}

}  // namespace
}  // namespace kestwick::xmldom
