#include "xmldom/ElementPaths.h"

#include <cstdint>
#include <iterator>

#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

namespace {

using Names = ElementPaths::Names;

// The name is compared first: text nodes have the empty name.
bool IsElementNamed(pugi::xml_node node, std::string_view name) {
    return NameEquals(node.name(), name) && node.type() == pugi::node_element;
}

// Whether the node is an element named by the last name, its parent one
// named by the name before, and so on.
bool EndsPath(pugi::xml_node node, Names names) {
    for (auto name = std::rbegin(names); name != std::rend(names); ++name, node = node.parent()) {
        if (!IsElementNamed(node, *name)) return false;
    }
    return true;
}

// The first node of the document, in document order, that ends the path;
// the walk ends there. pugixml's own traversal steps without a call per
// step.
pugi::xml_node FirstEndOfPath(pugi::xml_document& doc, Names names) {
    class Walker final : public pugi::xml_tree_walker {
    public:
        explicit Walker(Names names) : names_(names) {}
        ~Walker() override { Visited(visited_); }
        Walker(const Walker&) = delete;
        Walker& operator=(const Walker&) = delete;
        bool for_each(pugi::xml_node& node) override {
            ++visited_;
            if (!EndsPath(node, names_)) return true;
            found = node;
            return false;
        }
        pugi::xml_node found;

    private:
        Names names_;
        std::uint64_t visited_ = 0;
    };
    if (names.size() == 0) return {};
    Walker walker(names);
    doc.traverse(walker);
    return walker.found;
}

pugi::xml_node FirstBelow(pugi::xml_node context, const std::string_view* name, const std::string_view* end) {
    for (pugi::xml_node child = context.first_child(); child; child = child.next_sibling()) {
        Visited();
        if (!IsElementNamed(child, *name)) continue;
        if (name + 1 == end) return child;
        if (const pugi::xml_node found = FirstBelow(child, name + 1, end)) return found;
    }
    return {};
}

}  // namespace

Node ElementPaths::selectFirst(const Node& anyNode, Names names) {
    if (!anyNode.doc_) return {};
    const pugi::xml_node found = FirstEndOfPath(anyNode.doc_->doc, names);
    return found ? Node(anyNode.doc_, found.internal_object()) : Node();
}

Node ElementPaths::selectFirstBelow(const Node& context, Names names) {
    if (!context.doc_ || context.attr_ != nullptr || names.size() == 0) return {};
    const pugi::xml_node found = FirstBelow(Pugi(context.node_), names.begin(), names.end());
    return found ? Node(context.doc_, found.internal_object()) : Node();
}

}  // namespace kestwick::xmldom
