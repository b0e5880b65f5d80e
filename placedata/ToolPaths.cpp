#include "placedata/ToolPaths.h"

#include "xmldom/ElementPaths.h"
#include "xmldom/NodeView.h"

namespace kestwick {

namespace {

using xmldom::NodeView;

constexpr std::string_view kToolGroup = "TC_TP";
constexpr std::string_view kDataElem = "DataElem";
constexpr std::string_view kMonitoringGroup = "TC_MOP";

// The name of an element, empty for any other node (the document).
std::string_view ElementName(NodeView node) { return node.isElement() ? node.name() : std::string_view(); }

bool Named(NodeView node, std::string_view name) { return ElementName(node) == name; }

// Calls visit(node, name, depth) for every node below root (not root
// itself) that has a name, in document order; root's children have depth
// 0. Asking the name first spares a call per text node; processing
// instructions have names too.
template <class Visit>
void ForEachNamedNodeBelow(NodeView root, Visit&& visit) {
    class Forward final : public NodeView::Visitor {
    public:
        explicit Forward(Visit& forwarded) : forwarded_(forwarded) {}
        void visit(NodeView node, std::string_view name, std::size_t depth) override { forwarded_(node, name, depth); }

    private:
        Visit& forwarded_;
    };
    Forward forward(visit);
    root.forEachNamedBelow(forward);
}

// The text content of an element: its text and that of all elements below
// it, in document order.
std::string TextOf(NodeView element) {
    std::string text;
    element.appendText(text);
    return text;
}

std::optional<std::string> Attribute(NodeView element, std::string_view name) {
    const std::optional<std::string_view> value = element.attribute(name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// The digit n of a tool value name "TC_TPn" (1 to 9), or 0; name begins
// with "TC_TP".
std::size_t ToolValueDigit(std::string_view name) {
    if (name.size() != kToolGroup.size() + 1) return 0;
    const char digit = name.back();
    return digit >= '1' && digit <= '9' ? static_cast<std::size_t>(digit - '0') : 0;
}

// TC_MOP/<name> below an edge, first match per name: all values of one
// group come before those of the next in document order.
void ReadMonitoring(NodeView edge, ToolDocumentValues::Edge& values) {
    for (NodeView group = edge.firstChild(); group; group = group.nextSibling()) {
        if (!Named(group, kMonitoringGroup)) continue;
        for (NodeView value = group.firstChild(); value; value = value.nextSibling()) {
            const std::string_view name = value.name();
            if (!name.starts_with(kMonitoringGroup) || !value.isElement()) continue;
            for (std::size_t i = 0; i < kMonitoringNames.size(); ++i) {
                if (!values.monitoring[i] && name == kMonitoringNames[i]) values.monitoring[i] = TextOf(value);
            }
        }
    }
}

NodeView DocumentOf(const xmldom::Node& anyNode) { return NodeView(anyNode.ownerDocument()); }

// Collects what the mapping reads from the elements of a walk.
class ToolDocumentReader {
public:
    // Names are compared with their first differing characters: most
    // elements are values that none of the paths selects.
    void visit(NodeView element, std::string_view name, std::size_t /*depth*/) {
        if (name[0] != 'T' && name[0] != 'D') return;
        if (name.starts_with(kToolGroup)) {
            if (name.size() == kToolGroup.size()) {
                if (!values_.hasToolGroup) {
                    values_.hasToolGroup = true;
                    values_.toolGroupXml = element.xml();
                }
            } else if (const std::size_t digit = ToolValueDigit(name);
                       digit != 0 && !values_.toolValues[digit - 1] && Named(element.parent(), kToolGroup)) {
                values_.toolValues[digit - 1] = TextOf(element);
            }
        } else if (name == kDataElem) {
            if (Named(element.parent(), kDataElem)) edges_.push_back(element);
        } else if (name == "TC_DP1" && !values_.firstEdgeDp1) {
            const NodeView group = element.parent();
            if (Named(group, "TC_DP") && Named(group.parent(), kDataElem)) values_.firstEdgeDp1 = TextOf(element);
        }
    }

    ToolDocumentValues finish() && {
        values_.edges.resize(edges_.size());
        for (std::size_t i = 0; i < edges_.size(); ++i) {
            values_.edges[i].index = Attribute(edges_[i], "Index");
            ReadMonitoring(edges_[i], values_.edges[i]);
        }
        return std::move(values_);
    }

private:
    ToolDocumentValues values_;
    std::vector<NodeView> edges_;
};

// Collects the edited values from the elements of a walk.
class EditedValuesReader {
public:
    void visit(NodeView element, std::string_view name, std::size_t depth) {
        // The DataElem elements kept are those above the element: an
        // element's ancestors are exactly the earlier ones at a lower depth
        // that no element between them and it has replaced. The nearest one
        // is found without climbing, so deep documents cost no more than
        // flat ones.
        while (!dataElems_.empty() && dataElems_.back().depth >= depth) dataElems_.pop_back();
        const NodeView above = dataElems_.empty() ? NodeView() : dataElems_.back().element;
        if (name == kDataElem) dataElems_.push_back({depth, element});
        if (!element.attribute("OldValue")) return;
        EditedValue& value = edited_.emplace_back();
        const std::string_view parent = ElementName(element.parent());
        const std::size_t colon = parent.find(':');
        value.group = colon == std::string_view::npos ? parent : parent.substr(colon + 1);
        value.name = name;
        value.element = element;
        if (above) {
            value.insideDataElem = true;
            value.index = Attribute(above, "Index");
        }
    }

    std::vector<EditedValue> finish() && { return std::move(edited_); }

private:
    struct DataElemAbove {
        std::size_t depth;
        NodeView element;
    };
    std::vector<EditedValue> edited_;
    std::vector<DataElemAbove> dataElems_;
};

// Hands every element of the node's document to each reader, in one walk.
template <class... Readers>
void ReadInOneWalk(const xmldom::Node& anyNode, Readers&... readers) {
    ForEachNamedNodeBelow(DocumentOf(anyNode), [&](NodeView node, std::string_view name, std::size_t depth) {
        if (node.isElement()) (readers.visit(node, name, depth), ...);
    });
}

}  // namespace

ToolDocumentValues ReadToolDocument(const xmldom::Node& anyNode) {
    ToolDocumentReader reader;
    ReadInOneWalk(anyNode, reader);
    return std::move(reader).finish();
}

std::vector<EditedValue> ReadEditedValues(const xmldom::Node& anyNode) {
    EditedValuesReader reader;
    ReadInOneWalk(anyNode, reader);
    return std::move(reader).finish();
}

HandedBackDocument ReadHandedBack(const xmldom::Node& anyNode) {
    ToolDocumentReader tool;
    EditedValuesReader edited;
    ReadInOneWalk(anyNode, tool, edited);
    return {std::move(tool).finish(), std::move(edited).finish()};
}

std::string EditedText(const EditedValue& value) { return TextOf(value.element); }

xmldom::Node SelectGroupValue(const xmldom::Node& context, std::string_view group, std::string_view name) {
    return xmldom::ElementPaths::selectFirstBelow(context, {group, name});
}

xmldom::Node FirstGroupValue(const xmldom::Node& anyNode, std::string_view group, std::string_view name) {
    return xmldom::ElementPaths::selectFirst(anyNode, {group, name});
}

}  // namespace kestwick
