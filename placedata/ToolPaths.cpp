#include "placedata/ToolPaths.h"

namespace kestwick {

namespace {

constexpr std::string_view kToolGroup = "TC_TP";
constexpr std::string_view kDataElem = "DataElem";
// The XML text of a node as the XML layer writes it.
constexpr unsigned kRawFormat = pugi::format_raw | pugi::format_no_declaration;

bool IsElement(pugi::xml_node node) { return node.type() == pugi::node_element; }

// The name of an element, empty for any other node (the document).
const char* ElementName(pugi::xml_node node) { return IsElement(node) ? node.name() : ""; }

// Whether a name begins with the prefix, or equals the text. Names are
// short and most differ early, so a plain loop beats the library calls.
bool BeginsWith(const char* name, std::string_view prefix) {
    for (char c : prefix) {
        if (*name++ != c) return false;
    }
    return true;
}
bool Is(const char* name, std::string_view text) { return BeginsWith(name, text) && name[text.size()] == '\0'; }

bool Named(pugi::xml_node node, std::string_view name) { return Is(ElementName(node), name); }

// The next node in document order that is not below node, stopping at the
// end of the subtree of root.
pugi::xml_node NextOutside(pugi::xml_node node, pugi::xml_node root) {
    while (node && node != root && !node.next_sibling()) node = node.parent();
    return node && node != root ? node.next_sibling() : pugi::xml_node();
}

// Calls visit(node, name, depth) for every node below root (not root
// itself) that has a name, in document order; root's children have depth
// 0. The visitor checks that a node it takes is an element. Asking the name first spares a call per text node.
// pugixml's own traversal needs no recursion, so deeply nested documents
// are walked as safely as flat ones.
template <class Visitor>
void ForEachNamedNodeBelow(pugi::xml_node root, Visitor&& visit) {
    class Walker : public pugi::xml_tree_walker {
    public:
        explicit Walker(Visitor& visitor) : visitor_(visitor) {}
        bool for_each(pugi::xml_node& node) override {
            const char* name = node.name();
            if (*name != '\0') visitor_(node, name, depth());
            return true;
        }

    private:
        Visitor& visitor_;
    };
    Walker walker(visit);
    root.traverse(walker);
}

// The text content of an element: its text and that of all elements below
// it, in document order.
std::string TextOf(pugi::xml_node element) {
    pugi::xml_node node = element.first_child();
    // Most values are one text node.
    if (node.type() == pugi::node_pcdata && !node.next_sibling()) return node.value();
    std::string text;
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (IsElement(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        node = NextOutside(node, element);
    }
    return text;
}

std::optional<std::string> Attribute(pugi::xml_node element, const char* name) {
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) return std::nullopt;
    return std::string(attribute.value());
}

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

private:
    std::string& out_;
};

// The digit n of a tool value name "TC_TPn" (1 to 9), or 0; name begins
// with "TC_TP".
std::size_t ToolValueDigit(const char* name) {
    const char digit = name[kToolGroup.size()];
    if (digit < '1' || digit > '9' || name[kToolGroup.size() + 1] != '\0') return 0;
    return static_cast<std::size_t>(digit - '0');
}

// TC_MOP/<name> below an edge, first match per name: all values of one
// group come before those of the next in document order.
void ReadMonitoring(pugi::xml_node edge, ToolDocumentValues::Edge& values) {
    for (pugi::xml_node group = edge.first_child(); group; group = group.next_sibling()) {
        if (!Named(group, "TC_MOP")) continue;
        for (pugi::xml_node value = group.first_child(); value; value = value.next_sibling()) {
            if (!IsElement(value)) continue;
            const char* name = value.name();
            for (std::size_t i = 0; i < kMonitoringNames.size(); ++i) {
                if (!values.monitoring[i] && Is(name, kMonitoringNames[i])) values.monitoring[i] = TextOf(value);
            }
        }
    }
}

pugi::xml_node DocumentOf(const xmldom::Node& anyNode) { return anyNode.ownerDocument().pugiDocument(); }

}  // namespace

ToolDocumentValues ReadToolDocument(const xmldom::Node& anyNode) {
    ToolDocumentValues values;
    std::vector<pugi::xml_node> edges;
    // Names are compared with their first differing characters: most
    // elements are values that none of the paths selects.
    ForEachNamedNodeBelow(DocumentOf(anyNode), [&](pugi::xml_node element, const char* name, int) {
        if (BeginsWith(name, kToolGroup)) {
            if (!IsElement(element)) return;
            if (name[kToolGroup.size()] == '\0') {
                if (!values.hasToolGroup) {
                    values.hasToolGroup = true;
                    StringWriter writer(values.toolGroupXml);
                    element.print(writer, "", kRawFormat);
                }
            } else if (const std::size_t digit = ToolValueDigit(name);
                       digit != 0 && !values.toolValues[digit - 1] && Named(element.parent(), "TC_TP")) {
                values.toolValues[digit - 1] = TextOf(element);
            }
        } else if (Is(name, kDataElem)) {
            if (IsElement(element) && Named(element.parent(), kDataElem)) edges.push_back(element);
        } else if (Is(name, "TC_DP1") && !values.firstEdgeDp1) {
            const pugi::xml_node group = element.parent();
            if (IsElement(element) && Named(group, "TC_DP") && Named(group.parent(), kDataElem)) {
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
    std::vector<pugi::xml_node> nearestDataElem;
    ForEachNamedNodeBelow(DocumentOf(anyNode), [&](pugi::xml_node element, const char* name, int depth) {
        nearestDataElem.resize(static_cast<std::size_t>(depth));
        const pugi::xml_node above = nearestDataElem.empty() ? pugi::xml_node() : nearestDataElem.back();
        nearestDataElem.push_back(IsElement(element) && Is(name, kDataElem) ? element : above);
        if (!element.attribute("OldValue") || !IsElement(element)) return;
        EditedValue value;
        const std::string_view parent = ElementName(element.parent());
        const std::size_t colon = parent.find(':');
        value.group = colon == std::string_view::npos ? parent : parent.substr(colon + 1);
        value.name = name;
        value.text = TextOf(element);
        if (above) {
            value.insideDataElem = true;
            value.index = Attribute(above, "Index");
        }
        edited.push_back(std::move(value));
    });
    return edited;
}

xmldom::Node SelectGroupValue(const xmldom::Node& context, std::string_view group, std::string_view name) {
    for (xmldom::Node groupElement = context.firstChild(); groupElement; groupElement = groupElement.nextSibling()) {
        if (!groupElement.isElement() || groupElement.nodeName() != group) continue;
        for (xmldom::Node value = groupElement.firstChild(); value; value = value.nextSibling()) {
            if (value.isElement() && value.nodeName() == name) return value;
        }
    }
    return {};
}

}  // namespace kestwick
