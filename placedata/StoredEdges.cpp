/*
 * Builds a number-to-edge map from one selection and answers lookups from it. Construction records
 * the stored element and its document's change count, which Indexes compares before the map is
 * reused. ForgetBelow has to run before a write, while the outgoing nodes can still be walked.
 */
#include "placedata/StoredEdges.h"

#include <optional>

#include "common/Numbers.h"
#include "xmldom/NodeView.h"

namespace kestwick {
namespace {

// The number of a stored edge: its Index attribute when that is numerically
// a 16-bit number; nothing otherwise (such an edge never matches).
std::optional<int16_t> EdgeNumber(xmldom::NodeView edge) {
    const auto index = edge.attribute("Index");
    if (!index) return std::nullopt;
    const auto number = ParseLocaleNumber(*index);
    // Tested before the cast, as int16_t cannot hold a value such as 40000; the negated form would
    // also turn away a NaN.
    if (!number || !(*number >= INT16_MIN && *number <= INT16_MAX)) return std::nullopt;
    const auto edgeNo = static_cast<int16_t>(*number);
    // An Index of 2.5 is cast to 2, which differs from it, so it gives no number.
    if (edgeNo != *number) return std::nullopt;
    return edgeNo;
}

}  // namespace

StoredEdges::StoredEdges(const xmldom::Node& stored)
    : StoredEdges(stored, stored.selectNodes("//ToolList/DataElem/DataElem")) {}

StoredEdges::StoredEdges(const xmldom::Node& stored, const xmldom::NodeList& edges)
    : stored_(stored), structureChanges_(xmldom::NodeView::StructureChanges(stored)), edges_(edges.length()) {
    for (const xmldom::Node& edge : edges) {
        if (const auto edgeNo = EdgeNumber(xmldom::NodeView(edge))) edges_.tryEmplace(*edgeNo, edge);
    }
}

bool StoredEdges::Indexes(const xmldom::Node& stored) const {
    return stored == stored_ && xmldom::NodeView::StructureChanges(stored) == structureChanges_;
}

xmldom::Node StoredEdges::Find(int16_t edgeNo) {
    const xmldom::Node* found = edges_.find(edgeNo);
    return found != nullptr ? *found : xmldom::Node();
}

void StoredEdges::ForgetBelow(const xmldom::Node& target) {
    const xmldom::NodeView root(target);
    for (xmldom::NodeView node = root.firstChild(); node; node = node.nextBelow(root)) {
        if (!node.nameIs("DataElem") || !node.isElement()) continue;
        const auto edgeNo = EdgeNumber(node);
        if (!edgeNo) continue;
        xmldom::Node* found = edges_.find(*edgeNo);
        // If two edges are numbered 3 and only the second lies below the target, the entry keeps
        // the first.
        if (found != nullptr && xmldom::NodeView(*found) == node) *found = xmldom::Node();
    }
}

}  // namespace kestwick
