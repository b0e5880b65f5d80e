#include "placedata/ToolPaths.h"

#include <string>

namespace kestwick {

namespace {

constexpr std::string_view kToolGroup = "TC_TP";

// The digit n of a tool value name "TC_TPn" (1 to 9), or 0.
std::size_t ToolValueDigit(std::string_view name) {
    if (name.size() != kToolGroup.size() + 1 || !name.starts_with(kToolGroup)) return 0;
    const char digit = name.back();
    return digit >= '1' && digit <= '9' ? static_cast<std::size_t>(digit - '0') : 0;
}

// Calls visit(element, name, parent name, grandparent name) for every
// element of the node's document in document order; the document node above
// the document element has no name.
template <class Visitor>
void ForEachElement(const xmldom::Node& anyNode, Visitor&& visit) {
    // Names of the elements above the current node, outermost first.
    std::vector<std::string> ancestors;
    const auto ancestor = [&ancestors](std::size_t up) -> std::string_view {
        return ancestors.size() >= up ? std::string_view(ancestors[ancestors.size() - up]) : std::string_view();
    };
    const xmldom::Document document = anyNode.ownerDocument();
    xmldom::Node node = document.firstChild();
    while (node) {
        if (node.isElement()) {
            std::string name = node.nodeName();
            visit(node, std::string_view(name), ancestor(1), ancestor(2));
            if (xmldom::Node child = node.firstChild()) {
                ancestors.push_back(std::move(name));
                node = std::move(child);
                continue;
            }
        }
        // Climb to the next node in document order that is not below this one.
        for (;;) {
            if (xmldom::Node next = node.nextSibling()) {
                node = std::move(next);
                break;
            }
            if (ancestors.empty()) {
                node = {};
                break;
            }
            ancestors.pop_back();
            node = node.parentNode();
        }
    }
}

void Visit(ToolDocumentNodes& found, const xmldom::Node& element, std::string_view name, std::string_view parent,
           std::string_view grandparent) {
    if (name == kToolGroup) {
        if (!found.toolGroup) found.toolGroup = element;
    } else if (name == "DataElem") {
        if (parent == "DataElem") found.edges.push_back(element);
    } else if (parent == kToolGroup) {
        if (const std::size_t digit = ToolValueDigit(name); digit != 0 && !found.toolValues[digit - 1]) {
            found.toolValues[digit - 1] = element;
        }
    } else if (name == "TC_DP1" && parent == "TC_DP" && grandparent == "DataElem" && !found.firstEdgeDp1) {
        found.firstEdgeDp1 = element;
    }
}

}  // namespace

ToolDocumentNodes FindToolDocumentNodes(const xmldom::Node& anyNode) {
    ToolDocumentNodes found;
    ForEachElement(anyNode,
                   [&found](const xmldom::Node& element, std::string_view name, std::string_view parent,
                            std::string_view grandparent) { Visit(found, element, name, parent, grandparent); });
    return found;
}

std::vector<xmldom::Node> ElementsWithAttribute(const xmldom::Node& anyNode, std::string_view name) {
    std::vector<xmldom::Node> found;
    ForEachElement(anyNode, [&](const xmldom::Node& element, std::string_view, std::string_view, std::string_view) {
        if (element.asElement().getAttributeNode(name)) found.push_back(element);
    });
    return found;
}

std::vector<xmldom::Node> ToolListEdges(const xmldom::Node& anyNode) {
    std::vector<xmldom::Node> found;
    ForEachElement(anyNode, [&found](const xmldom::Node& element, std::string_view name, std::string_view parent,
                                     std::string_view grandparent) {
        if (name == "DataElem" && parent == "DataElem" && grandparent == "ToolList") found.push_back(element);
    });
    return found;
}

xmldom::Node SelectGroupValue(const xmldom::Node& context, std::string_view group, std::string_view name) {
    return SelectGroupValues<1>(context, group, {name})[0];
}

std::vector<xmldom::Node> SelectGrandchildren(const xmldom::Node& context, std::string_view parentName,
                                              std::string_view childName) {
    std::vector<xmldom::Node> found;
    for (const xmldom::Node& parent : ChildElements(context, parentName)) {
        for (xmldom::Node& child : ChildElements(parent, childName)) found.push_back(std::move(child));
    }
    return found;
}

std::vector<xmldom::Node> ChildElements(const xmldom::Node& parent, std::string_view name) {
    std::vector<xmldom::Node> found;
    for (xmldom::Node child = parent.firstChild(); child; child = child.nextSibling()) {
        if (child.isElement() && child.nodeName() == name) found.push_back(child);
    }
    return found;
}

std::string ValueOr(const xmldom::Node& value, const std::string& defaultValue) {
    return value ? value.nodeTypedValue() : defaultValue;
}

}  // namespace kestwick
