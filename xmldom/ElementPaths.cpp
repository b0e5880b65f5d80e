#include "xmldom/ElementPaths.h"

#include <cstdint>
#include <iterator>
#include <span>

#include "xmldom/ElementWalk.h"
#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

namespace {

using Names = ElementPaths::Names;

// The name is compared first: text nodes have the empty name.
bool IsElementNamed(pugi::xml_node node, std::string_view name) {
    return NameIs(node.name(), name) && node.type() == pugi::node_element;
}

// Whether the last element of the path is named by the last name, its
// parent by the name before, and so on.
bool EndsWith(std::span<const WalkStep> path, Names names) {
    if (names.size() == 0 || names.size() > path.size()) return false;
    auto step = path.rbegin();
    for (auto name = std::rbegin(names); name != std::rend(names); ++name, ++step) {
        if (!NameIs(step->name, *name)) return false;
    }
    return true;
}

// The first element of the document, in document order, that ends the
// path; the walk ends there.
NodeView FirstEndOfPath(const Node& anyNode, Names names) {
    class Visitor final : public ElementWalk::Visitor {
    public:
        explicit Visitor(Names names) : names_(names) {}
        bool visit(std::span<WalkStep> path, bool /*marked*/, const char* /*soleText*/) override {
            if (!EndsWith(path, names_)) return true;
            found = path.back().element;
            return false;
        }
        NodeView found;

    private:
        Names names_;
    };
    Visitor visitor(names);
    ElementWalk::forEachElementBelow(NodeView(anyNode.ownerDocument()), nullptr, visitor);
    return visitor.found;
}

pugi::xml_node FirstBelow(pugi::xml_node context, const std::string_view* name, const std::string_view* end) {
    std::uint64_t visited = 0;
    pugi::xml_node found;
    for (pugi::xml_node child = context.first_child(); Raw(child) != nullptr; child = child.next_sibling()) {
        ++visited;
        if (!IsElementNamed(child, *name)) continue;
        found = name + 1 == end ? child : FirstBelow(child, name + 1, end);
        if (Raw(found) != nullptr) break;
    }
    Visited(visited);
    return found;
}

}  // namespace

Node ElementPaths::selectFirst(const Node& anyNode, Names names) {
    if (!anyNode.doc_) return {};
    const NodeView found = FirstEndOfPath(anyNode, names);
    return found ? Node(anyNode.doc_, found.node_) : Node();
}

Node ElementPaths::selectFirstBelow(const Node& context, Names names) {
    if (!context.doc_ || context.attr_ != nullptr || names.size() == 0) return {};
    const pugi::xml_node found = FirstBelow(Pugi(context.node_), names.begin(), names.end());
    return found ? Node(context.doc_, found.internal_object()) : Node();
}

}  // namespace kestwick::xmldom
