// What the layer's sources share about pugixml's nodes. Only the layer's
// own sources include it, so that pugixml stays inside the layer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <pugixml.hpp>

namespace kestwick::xmldom {

struct DocumentData {
    pugi::xml_document doc;
    // Counts the changes of the document's nodes and attributes (a text
    // changed in its own node is none): an index of the document's nodes
    // holds while the count stays (NodeView::StructureChanges).
    std::uint64_t structureChanges = 0;
};

inline pugi::xml_node Pugi(pugi::xml_node_struct* node) { return pugi::xml_node(node); }
inline pugi::xml_attribute Pugi(pugi::xml_attribute_struct* attr) { return pugi::xml_attribute(attr); }

// A pugixml handle is its node's or attribute's pointer and nothing else:
// the walks turn one into the other inline, where pugixml's constructor,
// internal_object and bool test are calls into its archive made for every
// node stepped.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct*) && std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(pugi::xml_attribute_struct*) &&
              std::is_trivially_copyable_v<pugi::xml_attribute>);

inline pugi::xml_node_struct* Raw(pugi::xml_node node) { return std::bit_cast<pugi::xml_node_struct*>(node); }
inline pugi::xml_node Handle(pugi::xml_node_struct* node) { return std::bit_cast<pugi::xml_node>(node); }
inline bool IsNothing(pugi::xml_attribute attr) { return std::bit_cast<pugi::xml_attribute_struct*>(attr) == nullptr; }

// Text content of its own: character data or a CDATA section.
inline bool IsText(pugi::xml_node node) {
    const pugi::xml_node_type type = node.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// Text written for a sink goes to it in blocks of about this size.
inline constexpr std::size_t kTextBlockBytes = std::size_t{64} * 1024;

// Appends what pugixml prints to a string.
class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& text) : text_(text) {}
    void write(const void* data, size_t size) override { text_.append(static_cast<const char*>(data), size); }

private:
    std::string& text_;
};

// Counts work for NodesVisited (NodeView.h).
void Visited(std::uint64_t count = 1);

// The XML text of a node: no declaration, no indentation.
std::string XmlText(pugi::xml_node node);

// The text below a node, in document order, walked without recursion so
// that no nesting depth can exhaust the stack; nothing below elements named
// skipped (none when empty).
void AppendTextBelow(pugi::xml_node root, std::string& out, std::string_view skipped = {});

}  // namespace kestwick::xmldom
