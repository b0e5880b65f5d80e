/*
 * Checks NodeView against the handles of the same document: walks below a node, names, attributes,
 * neighbours and collected text. A case parses a literal, reaches a node mostly through ViewAt,
 * and compares the answers with values written out by hand. Two walks are covered, a visitor
 * called for elements and a loop over nextBelow that meets texts too; both count a child of the
 * starting node as depth 0. A view of nothing is asked the same questions and has to answer
 * without failing.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>
#include "xmldom/NodeView.h"

namespace kestwick::xmldom {
namespace {

using Visit = std::pair<std::string, std::size_t>;

// The root's following sibling (<after/>) lies outside every walk below r.
constexpr const char* kTree = "<doc><r><a x=\"1\">t<b/></a><c><d><e/></d>u</c></r><after/></doc>";

// The handle selected here is a temporary and is gone on return, while the view goes on being
// used. Callers keep doc in scope for as long as they use the view.
NodeView ViewAt(const Document& doc, const char* xpath) { return NodeView(doc.selectSingleNode(xpath)); }

TEST(NodeView, ForEachNamedBelowGivesEveryElementWithItsDepthInDocumentOrder) {
    const Document doc = Document::parse(kTree);
    struct Recorder final : NodeView::Visitor {
        // The name is copied into a std::string, so the recorded visits do not depend on how long
        // the characters behind the string_view live.
        void visit(NodeView node, std::string_view name, std::size_t depth) override {
            EXPECT_EQ(node.name(), name);
            visits.emplace_back(std::string(name), depth);
        }
        std::vector<Visit> visits;
    };
    Recorder below;
    ViewAt(doc, "/doc/r").forEachNamedBelow(below);
    // Depth 0 is a child of the node walked from; texts have no name.
    EXPECT_EQ(below.visits, (std::vector<Visit>{{"a", 0}, {"b", 1}, {"c", 0}, {"d", 1}, {"e", 2}}));

    Recorder whole;
    NodeView(doc).forEachNamedBelow(whole);
    // front() and back() are undefined on an empty vector, so the test has to stop here if nothing
    // was visited.
    ASSERT_FALSE(whole.visits.empty());
    EXPECT_EQ(whole.visits.front(), Visit("doc", 0));
    EXPECT_EQ(whole.visits.back(), Visit("after", 1));

    Recorder none;
    NodeView().forEachNamedBelow(none);
    EXPECT_TRUE(none.visits.empty());
}

TEST(NodeView, NameIsComparesTheWholeName) {
    const Document doc = Document::parse("<doc><DataElem>t</DataElem></doc>");
    const NodeView element = ViewAt(doc, "//DataElem");
    EXPECT_TRUE(element.nameIs("DataElem"));
    // A prefix, a longer name, a change of case and the empty string: comparing only the first
    // characters, or only up to the shorter length, would let one of them pass.
    for (const char* other : {"Data", "DataElem2", "dataElem", ""}) EXPECT_FALSE(element.nameIs(other)) << other;
    // A text node and nothing have the empty name.
    EXPECT_TRUE(element.firstChild().nameIs(""));
    EXPECT_FALSE(element.firstChild().nameIs("t"));
    EXPECT_TRUE(NodeView().nameIs(""));
}

TEST(NodeView, NextBelowWalksTheSubtreeAndTracksTheDepth) {
    const Document doc = Document::parse(kTree);
    const NodeView root = ViewAt(doc, "/doc/r");
    std::vector<Visit> walked;
    std::size_t depth = 0;
    // depth goes in and comes out: nextBelow changes it by the levels it moves, so it must start
    // at 0 for the first child. From t to b it stays 1, from b on to c it falls to 0. Passing root
    // ends the climb there, which keeps the walk from reaching after.
    for (NodeView node = root.firstChild(); node; node = node.nextBelow(root, depth)) {
        walked.emplace_back(node.isElement() ? std::string(node.name()) : "#" + node.xml(), depth);
    }
    // Climbing from e to the text u is one level, from u out of r two.
    EXPECT_EQ(walked, (std::vector<Visit>{{"a", 0}, {"#t", 1}, {"b", 1}, {"c", 0}, {"d", 1}, {"e", 2}, {"#u", 1}}));
    // Without the depth argument the same seven nodes must come up.
    std::size_t untracked = 0;
    for (NodeView node = root.firstChild(); node; node = node.nextBelow(root)) ++untracked;
    EXPECT_EQ(untracked, walked.size());
    EXPECT_FALSE(NodeView().nextBelow(root));
}

TEST(NodeView, SeesTheHandlesNodeAndItsNamesAttributesAndText) {
    const Document doc = Document::parse(kTree);
    const Element a = doc.selectSingleNode("//a").asElement();
    const NodeView view(a);
    EXPECT_TRUE(view.isElement());
    // Views made from separately selected handles are equal when they stand on the same node.
    EXPECT_EQ(view, ViewAt(doc, "/doc/r").firstChild());
    EXPECT_EQ(view.parent(), ViewAt(doc, "/doc/r"));
    EXPECT_EQ(view.nextSibling(), ViewAt(doc, "//c"));
    EXPECT_EQ(view.attribute("x"), "1");
    EXPECT_FALSE(view.attribute("X"));
    EXPECT_EQ(view.xml(), a.xml());

    const NodeView text = view.firstChild();
    EXPECT_FALSE(text.isElement());
    EXPECT_EQ(text.name(), "");
    EXPECT_FALSE(text.attribute("x"));

    // An attribute and a nothing handle have no view; a nothing view
    // answers every question with nothing.
    EXPECT_FALSE(NodeView(a.getAttributeNode("x")));
    EXPECT_FALSE(NodeView(Node()));
    const NodeView nothing;
    EXPECT_FALSE(nothing.isElement());
    EXPECT_EQ(nothing.name(), "");
    EXPECT_FALSE(nothing.parent() || nothing.firstChild() || nothing.nextSibling());
    EXPECT_EQ(nothing.xml(), "");
}

TEST(NodeView, AppendTextLeavesOutWhatLiesBelowTheSkippedElement) {
    const Document doc = Document::parse("<a>x<b>y</b><c>z<b>w<d>v</d></b></c><![CDATA[q]]></a>");
    const NodeView a = ViewAt(doc, "/a");
    struct Case {
        const char* skipped;
        const char* text;
    };
    // The empty name skips nothing, although a text node's own name is empty. With b both b
    // elements drop out at their different depths, and the v inside the second one goes with it,
    // which leaves x, z and q.
    for (const Case& c : {Case{"", "xyzwvq"}, Case{"b", "xzq"}, Case{"c", "xyq"}, Case{"d", "xyzwq"}}) {
        // The text put in beforehand shows that appendText adds to the string and does not replace
        // it.
        std::string out = ">";
        a.appendText(out, c.skipped);
        EXPECT_EQ(out, std::string(">") + c.text) << c.skipped;
    }
    std::string text;
    a.firstChild().appendText(text);  // a text node gives its own value
    EXPECT_EQ(text, "x");
}

}  // namespace
}  // namespace kestwick::xmldom
