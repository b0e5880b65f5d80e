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
    tree.addAttribute("k", "v");
    tree.appendTextElement("T", "a<b&c");
    tree.appendTextElement("E", "");
    tree.up();
    tree.descend("B");
    tree.up();
    tree.appendTextElement("C", std::string_view("xyz").substr(0, 2));
    EXPECT_EQ(doc.xml(), "<List><Old/><A k=\"v\"><T>a&lt;b&amp;c</T><E/></A><B/><C>xy</C></List>");
    EXPECT_EQ(doc.selectSingleNode("//T").text(), "a<b&c");
    EXPECT_TRUE(doc.selectSingleNode("//E").childNodes().empty());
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
    EXPECT_EQ(test::ErrorNumberOf([] { TreeBuilder{Element()}; }), err::kMissingObject);
}

}  // namespace
}  // namespace kestwick::xmldom
