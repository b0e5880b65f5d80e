#include "xmldom/ElementWalk.h"

#include <cstdint>
#include <vector>

#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

namespace {

bool HasAttribute(pugi::xml_node element, std::string_view name) {
    if (name.empty()) return false;
    for (pugi::xml_attribute attr = element.first_attribute(); attr; attr = attr.next_attribute()) {
        if (NameEquals(attr.name(), name)) return true;
    }
    return false;
}

}  // namespace

void ElementWalk::forEachElementBelow(NodeView root, std::string_view markAttribute, Visitor& visitor) {
    if (!root) return;
    // pugixml's own traversal steps without a call per step.
    class Walker final : public pugi::xml_tree_walker {
    public:
        Walker(std::string_view mark, Visitor& visitor) : mark_(mark), visitor_(visitor) {}
        ~Walker() override { Visited(visited_); }
        Walker(const Walker&) = delete;
        Walker& operator=(const Walker&) = delete;
        bool for_each(pugi::xml_node& node) override {
            ++visited_;
            if (node.type() != pugi::node_element) return true;
            path_.resize(static_cast<std::size_t>(depth()));
            path_.push_back({NodeView(node.internal_object()), node.name()});
            visitor_.visit(path_, HasAttribute(node, mark_));
            return true;
        }

    private:
        std::string_view mark_;
        Visitor& visitor_;
        std::vector<WalkStep> path_;
        std::uint64_t visited_ = 0;
    };
    Walker walker(markAttribute, visitor);
    Pugi(root.node_).traverse(walker);
}

}  // namespace kestwick::xmldom
