/*
 * Holds the readers of placedata/ToolPaths.h against XPath: each result must equal what the
 * reference readers or selectSingleNode give for the same document. The first test covers the
 * readers of whole documents, the other two the search for a single value in a named group, from
 * the whole document or from one edge. Expected values are not written out, so a new document in
 * kDocuments is covered without further work.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>
#include "placedata/ToolPaths.h"
#include "tests/support/ToolPathsByXPath.h"

namespace kestwick {
namespace {

// Documents where a walk that stops too early, looks at the wrong level,
// takes a prefixed name for a plain one or loses document order would read
// other values than the paths select.
const char* const kDocuments[] = {
    R"(<ToolList/>)",
    R"(<TC_TP><TC_TP1>1</TC_TP1></TC_TP>)",
    R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP10>x</TC_TP10></TC_TP>)"
    R"(<DataElem Index="1"><TC_DP><TC_DP1>2</TC_DP1></TC_DP><TC_MOP><TC_MOP2>a<b>b</b><![CDATA[c]]></TC_MOP2>)"
    R"(</TC_MOP><TC_MOP><TC_MOP1>y</TC_MOP1><TC_MOP2>z</TC_MOP2></TC_MOP></DataElem>)"
    R"(<DataElem Index="2"><TC_DP><TC_DP1>3</TC_DP1></TC_DP></DataElem>)"
    R"(<TC_TP><TC_TP1>4</TC_TP1><TC_TP3>5</TC_TP3></TC_TP></DataElem></ToolList>)",
    R"(<ToolList><TC_DP><TC_DP1>1</TC_DP1></TC_DP><X><TC_TP3>2</TC_TP3></X>)"
    R"(<DataElem><X><TC_DP><TC_DP1>3</TC_DP1></TC_DP></X><TC_DP><TC_DP1>4</TC_DP1></TC_DP></DataElem>)"
    R"(<DataElem><DataElem><DataElem><TC_TP><TC_TP9/><TC_TP9>6</TC_TP9></TC_TP></DataElem></DataElem></DataElem>)"
    R"(</ToolList>)",
    R"(<?xml version="1.0"?><!-- c --><DataElem><?pi x?><DataElem>t<DataElem/></DataElem>)"
    R"(<p:TC_TP><TC_TP1>7</TC_TP1></p:TC_TP><TC_TP a="&quot;"><TC_TP>z</TC_TP><TC_TP2> &amp; </TC_TP2></TC_TP></DataElem>)",
    R"(<ToolList OldValue="r"><DataElem Index="1"><DataElem Index="1"><TC_MOP><TC_MOP2 OldValue="1">2</TC_MOP2>)"
    R"(</TC_MOP></DataElem></DataElem><X><ToolList><DataElem><DataElem Index="3" oldvalue="x"/></DataElem>)"
    R"(</ToolList></X><DataElem><p:G><DataElem OldValue=""/></p:G></DataElem></ToolList>)",
    // Values whose text is a CDATA section, or a text beside a comment, and
    // a mark behind another attribute.
    R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP1><![CDATA[7]]></TC_TP1><TC_TP2><!--c-->x</TC_TP2>)"
    R"(<TC_TP3>a<!--c--></TC_TP3></TC_TP><DataElem Index="2"><TC_MOP><TC_MOP1 a="1" OldValue="2"><![CDATA[5]]>)"
    R"(</TC_MOP1><TC_MOP11/></TC_MOP></DataElem></DataElem></ToolList>)",
};

// Edges, groups and edited values nested in each other, levels deep.
std::string NestedDocument(int levels) {
    // Each end tag is put in front of those before it, so the innermost element closes first.
    std::string open, close;
    for (int level = 0; level < levels; ++level) {
        // The names repeat every three levels and the OldValue marks every four, so marks fall on
        // all three names: level 2 is a TC_MOP2, level 6 a DataElem and level 10 a TC_MOP. The
        // text starts <DataElem Index="0">0<TC_MOP>1<TC_MOP2 OldValue="">2.
        const std::string name = level % 3 == 0 ? "DataElem" : level % 3 == 1 ? "TC_MOP" : "TC_MOP2";
        open += "<" + name + (level % 3 == 0 ? " Index=\"" + std::to_string(level) + "\"" : "") +
                (level % 4 == 2 ? " OldValue=\"\"" : "") + ">" + std::to_string(level);
        close = "</" + name + ">" + close;
    }
    return open + close;
}

TEST(ToolPaths, TheReadersGiveWhatThePathsSelect) {
    std::vector<std::string> documents(std::begin(kDocuments), std::end(kDocuments));
    documents.push_back(NestedDocument(40));
    for (const std::string& text : documents) {
        const xmldom::Document doc = xmldom::Document::parse(text);
        const xmldom::Element root = doc.documentElement();
        // Any node of the document will do.
        const xmldom::Node from = root.firstChild() ? root.firstChild() : xmldom::Node(root);
        // The reader starts from a child of the root where there is one, the reference from the
        // root, so the reader has to find its own way up to the whole document.
        EXPECT_EQ(ReadToolDocument(from), test::ReadToolDocumentByXPath(root)) << text;
        EXPECT_EQ(ReadEditedValues(from), test::ReadEditedValuesByXPath(root)) << text;
        // Reading both parts together must give the same as the two separate readers.
        const HandedBackDocument both = ReadHandedBack(from);
        EXPECT_EQ(both.tool, test::ReadToolDocumentByXPath(root)) << text;
        EXPECT_EQ(both.edited, test::ReadEditedValuesByXPath(root)) << text;
    }
}

TEST(ToolPaths, FirstGroupValueFindsWhatTheAbsolutePathSelectsFirst) {
    // Some pairs are unusual on purpose. "TC_TP" within "TC_TP" asks for a group nested in one of
    // the same name, and "pi" meets a processing instruction of that name under a DataElem, which
    // a path of element names does not select.
    const std::pair<const char*, const char*> paths[] = {
        {"TC_TP", "TC_TP1"}, {"TC_TP", "TC_TP9"},   {"DataElem", "DataElem"},
        {"TC_TP", "TC_TP"},  {"TC_MOP", "TC_MOP2"}, {"DataElem", "pi"},
    };
    for (const char* text : kDocuments) {
        const xmldom::Document doc = xmldom::Document::parse(text);
        const xmldom::Element root = doc.documentElement();
        for (const auto& [group, name] : paths) {
            // The pairs run over all documents, including those where the path selects nothing,
            // and there the two results must agree as well.
            EXPECT_EQ(FirstGroupValue(root, group, name), root.selectSingleNode(std::string("//") + group + "/" + name))
                << text << ": " << group << "/" << name;
        }
    }
}

TEST(ToolPaths, SelectGroupValueFindsWhatTheRelativePathSelects) {
    // For TC_MOP2 the right answer is 3: the first TC_MOP has none, the 2 lies a level too deep
    // inside X, and the 5 comes later in the same group. A search that gave up after the first
    // group would find nothing.
    const xmldom::Document doc = xmldom::Document::parse(
        R"(<E><TC_MOP><TC_MOP1>1</TC_MOP1></TC_MOP><X><TC_MOP><TC_MOP2>2</TC_MOP2></TC_MOP></X>)"
        R"(<TC_MOP><TC_MOP2>3</TC_MOP2><TC_MOP1>4</TC_MOP1><TC_MOP2>5</TC_MOP2></TC_MOP></E>)");
    const xmldom::Element edge = doc.documentElement();
    EXPECT_EQ(SelectGroupValue(edge, "TC_MOP", "TC_MOP1"), edge.selectSingleNode("TC_MOP/TC_MOP1"));
    EXPECT_EQ(SelectGroupValue(edge, "TC_MOP", "TC_MOP2"), edge.selectSingleNode("TC_MOP/TC_MOP2"));
    // A name that no group holds gives a node that tests false.
    EXPECT_FALSE(SelectGroupValue(edge, "TC_MOP", "TC_MOP3"));
    // The group may be any child element, not only one of the TC_ groups.
    EXPECT_EQ(SelectGroupValue(edge, "X", "TC_MOP"), edge.selectSingleNode("X/TC_MOP"));
}

}  // namespace
}  // namespace kestwick
