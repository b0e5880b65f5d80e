// The nodes that the tool-data paths of the place-data code select, found by
// walking the tree instead of evaluating XPath. Each walk gives exactly the
// node (or nodes, in document order) that its path gives, so callers may use
// either; the walks exist because these paths are evaluated for every tool
// that reaches the host.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xmldom/XmlDom.h"

namespace kestwick {

// What the mapping onto a stub reads from a whole tool document.
struct ToolDocumentNodes {
    static constexpr std::size_t kToolValues = 9;

    xmldom::Node toolGroup;                            // //TC_TP
    std::array<xmldom::Node, kToolValues> toolValues;  // //TC_TP/TC_TP1 .. //TC_TP/TC_TP9
    xmldom::Node firstEdgeDp1;                         // //DataElem/TC_DP/TC_DP1
    std::vector<xmldom::Node> edges;                   // //DataElem/DataElem
};

// Walks the whole document that the node belongs to, once.
ToolDocumentNodes FindToolDocumentNodes(const xmldom::Node& anyNode);

// The elements of the node's document that carry the attribute, in
// document order ("//*[@name]").
std::vector<xmldom::Node> ElementsWithAttribute(const xmldom::Node& anyNode, std::string_view name);

// The edges of every tool list in the node's document, in document order
// ("//ToolList/DataElem/DataElem").
std::vector<xmldom::Node> ToolListEdges(const xmldom::Node& anyNode);

// For each name, the first element that "group/name" selects below the
// context, in document order; nothing where none does.
template <std::size_t N>
std::array<xmldom::Node, N> SelectGroupValues(const xmldom::Node& context, std::string_view group,
                                              const std::array<std::string_view, N>& names);

// The first element that "group/name" selects below the context, or nothing.
xmldom::Node SelectGroupValue(const xmldom::Node& context, std::string_view group, std::string_view name);

// The elements that "parentName/childName" selects below the context, in
// document order ("DataElem/DataElem" from a tool element: its edges).
std::vector<xmldom::Node> SelectGrandchildren(const xmldom::Node& context, std::string_view parentName,
                                              std::string_view childName);

// The element children of a node that carry the name, in order.
std::vector<xmldom::Node> ChildElements(const xmldom::Node& parent, std::string_view name);

// The text the node's value is read as; the default for nothing. The same
// as GetValFromXPath gives for an element that a path selected.
std::string ValueOr(const xmldom::Node& value, const std::string& defaultValue);

template <std::size_t N>
std::array<xmldom::Node, N> SelectGroupValues(const xmldom::Node& context, std::string_view group,
                                              const std::array<std::string_view, N>& names) {
    std::array<xmldom::Node, N> found;
    // All values of the first group come before those of the next one in
    // document order, so the first hit per name, group by group, is the
    // path's first match.
    for (const xmldom::Node& groupElement : ChildElements(context, group)) {
        for (xmldom::Node child = groupElement.firstChild(); child; child = child.nextSibling()) {
            if (!child.isElement()) continue;
            const std::string childName = child.nodeName();
            for (std::size_t i = 0; i < N; ++i) {
                if (!found[i] && childName == names[i]) found[i] = child;
            }
        }
    }
    return found;
}

}  // namespace kestwick
