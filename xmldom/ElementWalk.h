// A walk of every element below a node, for readers that look at each
// element of a document: one call per element with what such readers ask of
// it (the elements above it and their names, whether it carries an
// attribute, its text when it holds one), read inside the layer, where
// pugixml's accessors cost least.
#pragma once

#include <cstdint>
#include <span>

#include "xmldom/NodeView.h"

namespace kestwick::xmldom {

// One element of the path from the walk's root down to the element visited.
struct WalkStep {
    NodeView element;
    const char* name;  // its qualified name (NUL-terminated; compare with NameIs)
    // The visitor's own mark for the element (0 when it is visited), kept
    // while the walk is below it: what a visitor made of an element once
    // is there for each element below it.
    std::uint8_t tag;
};

class ElementWalk {
public:
    class Visitor {
    public:
        // path: the elements from a child of the root down to the one
        // visited, which is path.back(); the root itself is not on it.
        // marked: whether the element carries the attribute the walk looks
        // for. soleText: the element's text when it holds one text and
        // nothing else ("" when it holds nothing), otherwise null (its text
        // is then that of everything below it). False ends the walk.
        virtual bool visit(std::span<WalkStep> path, bool marked, const char* soleText) = 0;

    protected:
        ~Visitor() = default;
    };

    // Calls visitor.visit for every element below root, in document order,
    // until it gives false; text, comments and processing instructions are
    // passed over. Steps without recursion: the path is the walk's only
    // stack, so any depth of nesting is safe. A null attribute name marks
    // no element.
    static void forEachElementBelow(NodeView root, const char* markAttribute, Visitor& visitor);
};

}  // namespace kestwick::xmldom
