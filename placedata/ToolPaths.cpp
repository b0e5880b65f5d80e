#include "placedata/ToolPaths.h"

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
// 0. The visitor checks that a node it takes is an element; asking the name
// first spares a call per text node.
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

bool IsElementNamed(const xmldom::Node& node, std::string_view name) {
    return node.isElement() && NodeView(node).name() == name;
}

NodeView DocumentOf(const xmldom::Node& anyNode) { return NodeView(anyNode.ownerDocument()); }

}  // namespace

ToolDocumentValues ReadToolDocument(const xmldom::Node& anyNode) {
    ToolDocumentValues values;
    std::vector<NodeView> edges;
    // Names are compared with their first differing characters: most
    // elements are values that none of the paths selects.
    ForEachNamedNodeBelow(DocumentOf(anyNode), [&](NodeView element, std::string_view name, std::size_t) {
        if (name[0] != 'T' && name[0] != 'D') return;
        if (name.starts_with(kToolGroup)) {
            if (!element.isElement()) return;
            if (name.size() == kToolGroup.size()) {
                if (!values.hasToolGroup) {
                    values.hasToolGroup = true;
                    values.toolGroupXml = element.xml();
                }
            } else if (const std::size_t digit = ToolValueDigit(name);
                       digit != 0 && !values.toolValues[digit - 1] && Named(element.parent(), kToolGroup)) {
                values.toolValues[digit - 1] = TextOf(element);
            }
        } else if (name == kDataElem) {
            if (element.isElement() && Named(element.parent(), kDataElem)) edges.push_back(element);
        } else if (name == "TC_DP1" && !values.firstEdgeDp1) {
            const NodeView group = element.parent();
            if (element.isElement() && Named(group, "TC_DP") && Named(group.parent(), kDataElem)) {
                values.firstEdgeDp1 = TextOf(element);
            }
        }
    });
    values.edges.resize(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        values.edges[i].index = Attribute(edges[i], "Index");
        ReadMonitoring(edges[i], values.edges[i]);
    }
    return values;
}

std::vector<EditedValue> ReadEditedValues(const xmldom::Node& anyNode) {
    std::vector<EditedValue> edited;
    // The nearest DataElem at or above the node of each depth on the path
    // walked: the nearest DataElem above an element is found without
    // climbing, so deep documents cost no more than flat ones.
    std::vector<NodeView> nearestDataElem;
    ForEachNamedNodeBelow(DocumentOf(anyNode), [&](NodeView element, std::string_view name, std::size_t depth) {
        nearestDataElem.resize(depth);
        const NodeView above = nearestDataElem.empty() ? NodeView() : nearestDataElem.back();
        nearestDataElem.push_back(element.isElement() && name == kDataElem ? element : above);
        if (!element.isElement() || !element.attribute("OldValue")) return;
        EditedValue value;
        const std::string_view parent = ElementName(element.parent());
        const std::size_t colon = parent.find(':');
        value.group = colon == std::string_view::npos ? parent : parent.substr(colon + 1);
        value.name = name;
        value.element = element;
        if (above) {
            value.insideDataElem = true;
            value.index = Attribute(above, "Index");
        }
        edited.push_back(std::move(value));
    });
    return edited;
}

std::string EditedText(const EditedValue& value) { return TextOf(value.element); }

xmldom::Node SelectGroupValue(const xmldom::Node& context, std::string_view group, std::string_view name) {
    for (xmldom::Node groupElement = context.firstChild(); groupElement; groupElement = groupElement.nextSibling()) {
        if (!groupElement.isElement() || groupElement.nodeName() != group) continue;
        for (xmldom::Node value = groupElement.firstChild(); value; value = value.nextSibling()) {
            if (value.isElement() && value.nodeName() == name) return value;
        }
    }
    return {};
}

xmldom::Node FirstGroupValue(const xmldom::Node& anyNode, std::string_view group, std::string_view name) {
    const xmldom::Document doc = anyNode.ownerDocument();
    xmldom::Node node = doc.firstChild();
    while (node) {
        if (IsElementNamed(node, name) && IsElementNamed(node.parentNode(), group)) return node;
        if (xmldom::Node child = node.firstChild()) {
            node = child;
            continue;
        }
        while (!node.nextSibling()) {
            node = node.parentNode();
            if (node == doc) return {};
        }
        node = node.nextSibling();
    }
    return {};
}

}  // namespace kestwick
