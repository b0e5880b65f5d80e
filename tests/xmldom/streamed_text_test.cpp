/*
 * Checks that a document written piece by piece while it grows gives the same text as the finished
 * document written in one go. Each growth is replayed twice from the same start text: on a
 * document that stays whole, and on one whose StreamedText writes what is completed after each
 * step and the rest in finish. Writing takes finished children out of the tree, so the expected
 * text has to come from the other document.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>
#include "tests/support/ErrorNumber.h"
#include "xmldom/StreamedText.h"

namespace kestwick::xmldom {
namespace {

// Builds below the document element through the handles, so that each
// step is in the tree when the text is written.
class Cursor {
public:
    // The start element is the bottom of the stack, and the last entry is the element that the
    // next call works on.
    explicit Cursor(const Element& start) : open_{start} {}
    void descend(std::string_view name) { open_.push_back(open_.back().appendElement(name)); }
    void addAttribute(std::string_view name, std::string_view value) { open_.back().setAttribute(name, value); }
    void appendTextElement(std::string_view name, std::string_view text) {
        const Element element = open_.back().appendElement(name);
        // An empty text sets nothing, so the element stays without children, as TC_TP2 does in
        // kTool.
        if (!text.empty()) element.setText(text);
    }
    // Needs a descend before it: popping the start element would leave back() to be called on an
    // empty vector.
    void up() { open_.pop_back(); }

private:
    // Below the start element, the open path lies in the document element's last child, which
    // writeCompleted leaves in the tree, so a later step can go on from these handles.
    std::vector<Element> open_;
};

using Step = std::function<void(Cursor&)>;

// A document grown step by step below its document element, written as
// it grows, against the text of the same document built whole.
struct Growth {
    const char* name;
    const char* start;  // the document before the first step
    std::vector<Step> steps;
};

std::string WholeText(const Document& doc, bool indented) {
    std::string text;
    // The declaration is left out because the streamed text begins directly with the document
    // element.
    doc.writeText([&text](std::string_view piece) { text += piece; }, {.indented = indented, .declaration = false});
    return text;
}

void Grow(const Document& doc, const Growth& growth, const std::function<void()>& afterStep) {
    Cursor tree(doc.documentElement());
    for (const Step& step : growth.steps) {
        step(tree);
        afterStep();
    }
}

const Step kTool = [](Cursor& tree) {
    tree.descend("DataElem");
    tree.addAttribute("Index", "1");
    tree.descend("TC_TP");
    tree.appendTextElement("TC_TP1", "a<b&c");
    tree.appendTextElement("TC_TP2", "");
    tree.appendTextElement("TC_TP3", " ");
    tree.up();
    tree.up();
};
const Step kText = [](Cursor& tree) { tree.appendTextElement("Comment", "tool"); };
// Leaves DataElem and TC_DP open, so a kText that follows puts its Comment inside TC_DP.
// kCloseTool has to come later in the same growth to climb back both levels.
const Step kOpenTool = [](Cursor& tree) {
    tree.descend("DataElem");
    tree.descend("TC_DP");
};
const Step kCloseTool = [](Cursor& tree) {
    tree.appendTextElement("TC_DP1", "2");
    tree.up();
    tree.up();
};

// Copies the steps while it is being initialised, so they must be defined above it: within one
// source file such objects are set up in the order of their definitions.
const std::vector<Growth> kGrowths = {
    {"nothing below the element", "<ToolList dataFormat=\"krn510a\"/>", {}},
    {"one child", "<ToolList dataFormat=\"krn510a\"/>", {kTool}},
    {"children and texts", "<ToolList dataFormat=\"krn510a\"/>", {kText, kTool, kText, kTool, kTool}},
    {"a child completed over several steps", "<L/>", {kTool, kOpenTool, kText, kCloseTool, kTool}},
    {"children there before", "<L a=\"x&amp;&quot;&lt;y\"><Old/><Old>t</Old></L>", {kTool, kText}},
};

TEST(StreamedText, WritesWhatTheWholeDocumentWrites) {
    for (const Growth& growth : kGrowths) {
        for (const bool indented : {false, true}) {
            const Document whole = Document::parse(growth.start);
            Grow(whole, growth, [] {});

            const Document doc = Document::parse(growth.start);
            std::string streamed;
            StreamedText text(
                doc, [&streamed](std::string_view piece) { streamed += piece; }, indented);
            // A growth without steps never gets to writeCompleted, so there finish alone has to
            // write the whole document.
            Grow(doc, growth, [&text] { text.writeCompleted(); });
            text.finish();
            EXPECT_EQ(streamed, WholeText(whole, indented)) << growth.name << (indented ? ", indented" : "");
        }
    }
}

TEST(StreamedText, KeepsOnlyTheLastChildOfTheDocumentElement) {
    const Document doc = Document::parse("<L><A/><B/><C><D/></C></L>");
    std::string streamed;
    StreamedText text(
        doc, [&streamed](std::string_view piece) { streamed += piece; }, false);
    text.writeCompleted();
    // A and B have a following sibling, so they are written and removed. C is last and could still
    // grow, so it stays until finish writes it.
    EXPECT_EQ(doc.xml(), "<L><C><D/></C></L>");
    text.finish();
    EXPECT_EQ(streamed, "<L><A/><B/><C><D/></C></L>");
}

TEST(StreamedText, ADocumentWithoutDocumentElementIsRefused) {
    const Document doc = Document::create();
    StreamedText text(
        doc, [](std::string_view) {}, false);
    // The constructor accepts such a document; the failure comes with the first write, and again
    // from finish.
    EXPECT_EQ(test::ErrorNumberOf([&text] { text.writeCompleted(); }), err::kMissingObject);
    EXPECT_EQ(test::ErrorNumberOf([&text] { text.finish(); }), err::kMissingObject);
}

}  // namespace
}  // namespace kestwick::xmldom
