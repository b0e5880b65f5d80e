// What the layer's sources share about pugixml's nodes. Only the layer's
// own sources include it, so that pugixml stays inside the layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kestwick::xmldom {

struct DocumentData {
    pugi::xml_document doc;
};

inline pugi::xml_node Pugi(pugi::xml_node_struct* node) { return pugi::xml_node(node); }
inline pugi::xml_attribute Pugi(pugi::xml_attribute_struct* attr) { return pugi::xml_attribute(attr); }

// Counts work for NodesVisited (NodeView.h).
void Visited(std::uint64_t count = 1);

// The XML text of a node: no declaration, no indentation.
std::string XmlText(pugi::xml_node node);

// The text below a node, in document order, walked without recursion so
// that no nesting depth can exhaust the stack; nothing below elements named
// skipped (none when empty).
void AppendTextBelow(pugi::xml_node root, std::string& out, std::string_view skipped = {});

}  // namespace kestwick::xmldom
