// What the tool-data paths of the place-data code select, read in one walk
// of the document instead of one XPath evaluation per path. Each reader
// gives exactly what its paths give; they exist because these paths are
// evaluated for every tool that reaches the host.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>
#include "xmldom/NodeView.h"

namespace kestwick {

// Monitoring values of an edge, in the order the mapping writes them.
inline constexpr std::array<std::string_view, 6> kMonitoringNames = {"TC_MOP1", "TC_MOP2",  "TC_MOP3",
                                                                     "TC_MOP4", "TC_MOP11", "TC_MOP13"};

// The values the mapping onto a stub reads from a whole tool document: the
// text of the element each path selects first, nothing where it selects
// none. Texts are what GetValFromXPath gives for a selected element.
struct ToolDocumentValues {
    static constexpr std::size_t kToolValues = 9;

    struct Edge {
        std::optional<std::string> index;                                            // its Index attribute
        std::array<std::optional<std::string>, kMonitoringNames.size()> monitoring;  // TC_MOP/<name>

        bool operator==(const Edge&) const = default;
    };

    bool hasToolGroup = false;                                       // //TC_TP
    std::string toolGroupXml;                                        // its XML text
    std::array<std::optional<std::string>, kToolValues> toolValues;  // //TC_TP/TC_TP1 .. TC_TP9
    std::optional<std::string> firstEdgeDp1;                         // //DataElem/TC_DP/TC_DP1
    std::vector<Edge> edges;                                         // //DataElem/DataElem

    bool operator==(const ToolDocumentValues&) const = default;
};

ToolDocumentValues ReadToolDocument(const xmldom::Node& anyNode);

// One element of a handed-back document that carries an OldValue
// attribute ("//*[@OldValue]"), as the write-back reads it.
struct EditedValue {
    std::string group;                 // base name of its parent (empty for the document)
    std::string name;                  // its own name
    xmldom::NodeView element;          // the element, whose text is its value
    bool insideDataElem = false;       // it has a DataElem ancestor
    std::optional<std::string> index;  // the nearest one's Index attribute

    bool operator==(const EditedValue&) const = default;
};

// In document order. The values' texts are left to be read where they are
// used: the text of an element holds that of all elements below it, and
// reading it for each of many nested values would cost their square.
std::vector<EditedValue> ReadEditedValues(const xmldom::Node& anyNode);

// What the mapping and the write-back read from a document the host hands
// back: both readers' results from one walk.
struct HandedBackDocument {
    ToolDocumentValues tool;
    std::vector<EditedValue> edited;
};

HandedBackDocument ReadHandedBack(const xmldom::Node& anyNode);

// The text content of an edited value's element.
std::string EditedText(const EditedValue& value);

// The first element that "group/name" selects below the context, found by
// the names, or nothing.
xmldom::Node SelectGroupValue(const xmldom::Node& context, std::string_view group, std::string_view name);

// The first element in document order that "//group/name" selects in the
// node's document, or nothing; the walk stops at it.
xmldom::Node FirstGroupValue(const xmldom::Node& anyNode, std::string_view group, std::string_view name);

}  // namespace kestwick
