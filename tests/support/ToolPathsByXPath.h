// What the readers of placedata/ToolPaths.h must give, computed the slow
// way: one XPath evaluation per path through the XML layer. Tests and the
// fuzz target compare the readers against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>
#include "placedata/ToolPaths.h"
#include "xmldom/NodeView.h"

namespace kestwick::test {

// Looks up a tool document's values through XPath and puts them into the same result types the
// direct readers fill. TextAt is the shared lookup: nullopt means the node is absent, an empty
// string that it is there without text. Paths that begin with // start at the document root, so
// any node of the document will do as the argument.
inline std::optional<std::string> TextAt(const xmldom::Node& context, const std::string& xpath) {
    const xmldom::Node node = context.selectSingleNode(xpath);
    if (!node) return std::nullopt;
    return node.text();
}

inline ToolDocumentValues ReadToolDocumentByXPath(const xmldom::Node& anyNode) {
    ToolDocumentValues values;
    const xmldom::Node group = anyNode.selectSingleNode("//TC_TP");
    values.hasToolGroup = static_cast<bool>(group);
    if (group) values.toolGroupXml = group.xml();
    for (std::size_t n = 1; n <= ToolDocumentValues::kToolValues; ++n) {
        values.toolValues[n - 1] = TextAt(anyNode, "//TC_TP/TC_TP" + std::to_string(n));
    }
    values.firstEdgeDp1 = TextAt(anyNode, "//DataElem/TC_DP/TC_DP1");
    // An edge is a DataElem directly inside another DataElem; a tool at the top level is not
    // matched.
    for (const xmldom::Node& edge : anyNode.selectNodes("//DataElem/DataElem")) {
        ToolDocumentValues::Edge& edgeValues = values.edges.emplace_back();
        edgeValues.index = edge.asElement().getAttribute("Index");
        for (std::size_t i = 0; i < kMonitoringNames.size(); ++i) {
            // A relative path, so the value comes from this edge; a leading // would search the
            // whole document again.
            edgeValues.monitoring[i] = TextAt(edge, "TC_MOP/" + std::string(kMonitoringNames[i]));
        }
    }
    return values;
}

inline std::vector<EditedValue> ReadEditedValuesByXPath(const xmldom::Node& anyNode) {
    std::vector<EditedValue> edited;
    for (const xmldom::Node& element : anyNode.selectNodes("//*[@OldValue]")) {
        EditedValue& value = edited.emplace_back();
        value.group = element.parentNode().baseName();
        value.name = element.nodeName();
        value.element = xmldom::NodeView(element);
        // Starts at the parent and stops at the nearest DataElem, so a value inside an edge gets
        // the edge's Index, not the tool's.
        for (xmldom::Node up = element.parentNode(); up; up = up.parentNode()) {
            if (up.isElement() && up.nodeName() == "DataElem") {
                value.insideDataElem = true;
                value.index = up.asElement().getAttribute("Index");
                break;
            }
        }
    }
    return edited;
}

}  // namespace kestwick::test
