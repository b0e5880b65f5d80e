// The edges of a stored tool by number, for the write-back: each edited
// value finds its edge without a search. Kept from command to command while
// the stored document's nodes and attributes stay as they were.
#pragma once

#include <cstdint>

#include <kestwick/xmldom/XmlDom.h>
#include "placedata/EdgeNumberIndex.h"

namespace kestwick {

class StoredEdges {
public:
    // Selects the edges of the stored element's document
    // (//ToolList/DataElem/DataElem): for each number the first edge whose
    // Index is numerically that number; an edge without a numeric Index has
    // none.
    explicit StoredEdges(const xmldom::Node& stored);

    // Whether this still indexes that stored element: the same element, and
    // its document's nodes and attributes unchanged since the selection.
    bool Indexes(const xmldom::Node& stored) const;

    // The edge of that number; nothing when there is none.
    xmldom::Node Find(int16_t edgeNo);

    // Before a value is written into the target, which replaces its content:
    // edges below the target leave the document with it, and their handles
    // would point at freed nodes. Each stays the first edge of its number,
    // as among the edges selected before the first write, but with nothing
    // left to write into: a later value for it is written nowhere. Looks at
    // no more than the content that goes.
    void ForgetBelow(const xmldom::Node& target);

private:
    StoredEdges(const xmldom::Node& stored, const xmldom::NodeList& edges);

    xmldom::Node stored_;
    std::uint64_t structureChanges_;
    EdgeNumberIndex<xmldom::Node> edges_;
};

}  // namespace kestwick
