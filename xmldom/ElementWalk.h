// A walk of every element below a node, for readers that look at each
// element of a document: one call per element with what such readers ask of
// it (its name, the elements above it and their names, whether it carries
// an attribute), read inside the layer, where pugixml's accessors cost
// least.
#pragma once

#include <span>
#include <string_view>

#include "xmldom/NodeView.h"

namespace kestwick::xmldom {

// One element of the path from the walk's root down to the element visited.
struct WalkStep {
    NodeView element;
    std::string_view name;
};

class ElementWalk {
public:
    class Visitor {
    public:
        // path: the elements from a child of the root down to the one
        // visited, which is path.back(); the root itself is not on it.
        // marked: whether the element carries the attribute the walk looks
        // for.
        virtual void visit(std::span<const WalkStep> path, bool marked) = 0;

    protected:
        ~Visitor() = default;
    };

    // Calls visitor.visit for every element below root, in document order;
    // text, comments and processing instructions are passed over. An empty
    // attribute name marks no element. Keeps no stack of its own beyond the
    // path, so deep documents cost what flat ones do.
    static void forEachElementBelow(NodeView root, std::string_view markAttribute, Visitor& visitor);
};

}  // namespace kestwick::xmldom
