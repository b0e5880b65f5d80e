/*
 * Reads and walks a pugixml tree through a bare node pointer, so that no step touches the
 * document's reference count. A step wraps the pointer in a pugixml handle, moves, and returns a
 * new view; a null pointer gives an empty view or text rather than an error. Steps down and
 * sideways add to the thread's work count at once, while the two visitor walks count locally and
 * add their total at the end.
 */
#include "xmldom/NodeView.h"

#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

// An attribute's handle also carries its element's pointer, so attr_ is tested too; without that
// the attribute would pass for its element.
NodeView::NodeView(const Node& node) : node_(node.attr_ == nullptr && node.doc_ ? node.node_ : nullptr) {}

std::uint64_t NodeView::StructureChanges(const Node& node) { return node.doc_ ? node.doc_->structureChanges : 0; }

bool NodeView::isElement() const { return node_ != nullptr && Pugi(node_).type() == pugi::node_element; }

std::string_view NodeView::name() const { return node_ != nullptr ? Pugi(node_).name() : ""; }

bool NodeView::nameIs(std::string_view expected) const {
    return NameIs(node_ != nullptr ? Pugi(node_).name() : "", expected);
}

std::optional<std::string_view> NodeView::attribute(std::string_view attributeName) const {
    if (node_ == nullptr) return std::nullopt;
    Visited();
    // An attribute that is present but empty gives "", not nullopt. The result points into the
    // document's memory.
    for (pugi::xml_attribute attr = Pugi(node_).first_attribute(); !IsNothing(attr); attr = attr.next_attribute()) {
        if (attributeName == attr.name()) return std::string_view(attr.value());
    }
    return std::nullopt;
}

NodeView NodeView::parent() const {
    return node_ != nullptr ? NodeView(Pugi(node_).parent().internal_object()) : NodeView();
}

NodeView NodeView::firstChild() const {
    Visited();
    return node_ != nullptr ? NodeView(Pugi(node_).first_child().internal_object()) : NodeView();
}

NodeView NodeView::nextSibling() const {
    Visited();
    return node_ != nullptr ? NodeView(Pugi(node_).next_sibling().internal_object()) : NodeView();
}

NodeView NodeView::nextBelow(NodeView root) const {
    std::size_t depth = 0;
    return nextBelow(root, depth);
}

// root must be this node or an ancestor of it. With root holding a(b) and c, the walk gives a at
// depth 1, b at 2, then climbs from b to a and gives c at 1; the last call climbs to root and
// leaves depth 0.
NodeView NodeView::nextBelow(NodeView root, std::size_t& depth) const {
    if (node_ == nullptr) return {};
    Visited();
    pugi::xml_node node = Pugi(node_);
    if (const pugi::xml_node child = node.first_child()) {
        ++depth;
        return NodeView(child.internal_object());
    }
    for (; node && node.internal_object() != root.node_; node = node.parent(), --depth) {
        if (const pugi::xml_node sibling = node.next_sibling()) return NodeView(sibling.internal_object());
    }
    return {};
}

// skippedElement is compared only with nodes below this one, never with this node's own name.
void NodeView::appendText(std::string& out, std::string_view skippedElement) const {
    if (node_ == nullptr) return;
    const pugi::xml_node node = Pugi(node_);
    if (IsText(node)) {
        out += node.value();
        return;
    }
    AppendTextBelow(node, out, skippedElement);
}

void NodeView::forEachChildElement(ChildVisitor& visitor) const {
    if (node_ == nullptr) return;
    std::uint64_t visited = 0;
    for (pugi::xml_node child = Pugi(node_).first_child(); Raw(child) != nullptr; child = child.next_sibling()) {
        ++visited;
        if (child.type() != pugi::node_element) continue;
        const pugi::xml_node first = child.first_child();
        // "<a/>" gives "", "<a>x</a>" gives "x"; two texts or a lone child element give null.
        const char* soleText = Raw(first) == nullptr                                   ? ""
                               : IsText(first) && Raw(first.next_sibling()) == nullptr ? first.value()
                                                                                       : nullptr;
        // The loop reads child's next sibling after this call, so the visitor must not remove
        // child.
        visitor.visit({NodeView(Raw(child)), child.name(), soleText});
    }
    Visited(visited);
}

void NodeView::forEachNamedBelow(Visitor& visitor) const {
    if (node_ == nullptr) return;
    // pugixml's own traversal keeps its position without recursion and
    // without a call per step, so deep documents cost what flat ones do.
    class Walker : public pugi::xml_tree_walker {
    public:
        explicit Walker(Visitor& named) : named_(named) {}
        // Reporting from the destructor keeps the count even when the visitor throws.
        ~Walker() override { Visited(visited_); }
        Walker(const Walker&) = delete;
        Walker& operator=(const Walker&) = delete;
        bool for_each(pugi::xml_node& node) override {
            ++visited_;
            const char* name = node.name();
            if (*name != '\0') named_.visit(NodeView(node.internal_object()), name, static_cast<std::size_t>(depth()));
            return true;
        }

    private:
        Visitor& named_;
        std::uint64_t visited_ = 0;
    };
    Walker walker(visitor);
    Pugi(node_).traverse(walker);
}

std::string NodeView::xml() const { return node_ != nullptr ? XmlText(Pugi(node_)) : std::string(); }

}  // namespace kestwick::xmldom
