// The non-owning fast path over a document: a node seen through a plain
// pointer, for readers that walk whole documents, where a handle per step
// would cost a reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {

// Whether a name of the layer's (NUL-terminated) is that name, which holds
// no NUL, told without measuring it first: most comparisons end at the
// first byte.
inline bool NameIs(const char* own, std::string_view expected) {
    for (const char c : expected) {
        if (*own != c) return false;
        ++own;
    }
    return *own == '\0';
}

// A node seen without ownership: free to copy, valid while a handle of its
// document lives and the node is not removed. A default-built view is
// nothing.
class ChildVisitor;

class NodeView {
public:
    NodeView() = default;
    // The handle's node; nothing for an attribute or a nothing handle.
    explicit NodeView(const Node& node);

    // How often the nodes and attributes of the node's document have
    // changed (a text changed in its own node does not count): an index of
    // the document's nodes holds while this stays the same. 0 for nothing.
    static std::uint64_t StructureChanges(const Node& node);

    explicit operator bool() const { return node_ != nullptr; }
    bool isElement() const;
    // The node's name: an element's or a processing instruction's; empty
    // for text and document nodes.
    std::string_view name() const;
    // Whether name() is that name (which holds no NUL), told without
    // measuring the node's name: most comparisons end at the first byte.
    bool nameIs(std::string_view expected) const;
    // The value of the element's attribute of that name.
    std::optional<std::string_view> attribute(std::string_view attributeName) const;

    NodeView parent() const;
    NodeView firstChild() const;
    NodeView nextSibling() const;
    // The node after this one in document order, among the descendants of
    // root; nothing after the last. A walk with it needs no stack. The
    // second form tracks the depth: one more for a child, one less for each
    // level climbed.
    NodeView nextBelow(NodeView root) const;
    NodeView nextBelow(NodeView root, std::size_t& depth) const;

    // Calls visitor.visit for every node below this one that has a name
    // (elements, processing instructions), in document order, with its
    // depth: 0 for this node's children. One call per named node, for
    // readers that look at every element of a document.
    class Visitor {
    public:
        virtual void visit(NodeView node, std::string_view name, std::size_t depth) = 0;

    protected:
        ~Visitor() = default;
    };
    void forEachNamedBelow(Visitor& visitor) const;

    // Calls visitor.visit for each child element, in order (ChildVisitor,
    // below).
    void forEachChildElement(ChildVisitor& visitor) const;

    // Appends the text of all descendants, in document order, leaving out
    // what lies below elements named skippedElement (when not empty).
    void appendText(std::string& out, std::string_view skippedElement = {}) const;
    // XML text of the node and its descendants, as Node::xml writes it.
    std::string xml() const;

    friend bool operator==(const NodeView&, const NodeView&) = default;

private:
    explicit NodeView(pugi::xml_node_struct* node) : node_(node) {}
    pugi::xml_node_struct* node_ = nullptr;
    // Walk the nodes directly (xmldom/ElementWalk.h, xmldom/ElementPaths.h).
    friend class ElementWalk;
    friend class ElementPaths;
};

// A child element as forEachChildElement hands it over, for readers that
// look at every value of a group: its name and, where the element holds one
// text and nothing else (or nothing at all), that text, read without a walk.
struct ChildElement {
    NodeView node;
    std::string_view name;
    const char* soleText;  // null: the element holds more than one text
};

class ChildVisitor {
public:
    virtual void visit(const ChildElement& child) = 0;

protected:
    ~ChildVisitor() = default;
};

// How many nodes and attribute look-ups the walks and reads of this layer
// have made on this thread so far: a measure of work for tests that check
// how an operation grows with its input. XPath evaluations count the nodes
// they select, not those they pass.
std::uint64_t NodesVisited();

}  // namespace kestwick::xmldom
