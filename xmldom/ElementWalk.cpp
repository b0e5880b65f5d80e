#include "xmldom/ElementWalk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

namespace {

// Typical documents nest a few levels deep.
constexpr std::size_t kTypicalDepth = 16;

// Most elements carry no attribute: one call tells.
bool HasAttribute(pugi::xml_node element, const char* name) {
    if (name == nullptr) return false;
    for (pugi::xml_attribute attr = element.first_attribute(); !IsNothing(attr); attr = attr.next_attribute()) {
        if (NameIs(attr.name(), name)) return true;
    }
    return false;
}

}  // namespace

void ElementWalk::forEachElementBelow(NodeView root, const char* markAttribute, Visitor& visitor) {
    if (!root) return;
    // Each step is one of pugixml's accessors, called directly: its own
    // traversal would add a virtual call and a depth count per node.
    // The path lives on the stack up to the typical depth; deeper documents
    // grow it on the heap.
    std::array<std::byte, kTypicalDepth * sizeof(WalkStep)> room;
    std::pmr::monotonic_buffer_resource memory(room.data(), room.size());
    std::pmr::vector<WalkStep> path(&memory);
    path.reserve(kTypicalDepth);
    std::uint64_t visited = 0;
    pugi::xml_node node = Handle(root.node_).first_child();
    for (;;) {
        // Past the last child of an element: on to the element's next sibling.
        while (Raw(node) == nullptr) {
            if (path.empty()) {
                Visited(visited);
                return;
            }
            node = Handle(path.back().element.node_).next_sibling();
            path.pop_back();
        }
        ++visited;
        if (node.type() == pugi::node_element) {
            path.push_back({NodeView(Raw(node)), node.name(), 0});
            const pugi::xml_node child = node.first_child();
            // An element that holds one text has no element below it: its
            // text is handed over and the walk does not step into it.
            const bool soleChild = Raw(child) != nullptr && IsText(child) && Raw(child.next_sibling()) == nullptr;
            const char* soleText = Raw(child) == nullptr ? "" : soleChild ? child.value() : nullptr;
            if (!visitor.visit(path, HasAttribute(node, markAttribute), soleText)) {
                Visited(visited);
                return;
            }
            if (soleText == nullptr) {
                node = child;
                continue;
            }
            visited += soleChild ? 1 : 0;
            path.pop_back();
        }
        node = node.next_sibling();
    }
}

}  // namespace kestwick::xmldom
