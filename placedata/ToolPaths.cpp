#include "placedata/ToolPaths.h"

#include <span>
#include <tuple>
#include <type_traits>

#include "xmldom/ElementPaths.h"
#include "xmldom/ElementWalk.h"
#include "xmldom/NodeView.h"

namespace kestwick {

namespace {

using xmldom::NodeView;

constexpr std::string_view kToolGroup = "TC_TP";
constexpr std::string_view kDataElem = "DataElem";
constexpr std::string_view kMonitoringGroup = "TC_MOP";

using Path = std::span<const xmldom::WalkStep>;

// The name of the element `levels` above the last of the path: 0 is the
// element's own, 1 its parent's; empty above the path (the document).
std::string_view NameAbove(Path path, std::size_t levels) {
    return levels < path.size() ? path[path.size() - 1 - levels].name : std::string_view();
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

NodeView DocumentOf(const xmldom::Node& anyNode) { return NodeView(anyNode.ownerDocument()); }

// Collects what the mapping reads from the elements of a walk.
class ToolDocumentReader {
public:
    // Names are compared with their first differing characters: most
    // elements are values that none of the paths selects.
    void visit(Path path, bool /*marked*/) {
        const std::string_view name = path.back().name;
        if (name[0] != 'T' && name[0] != 'D') return;
        if (name.starts_with(kMonitoringGroup)) {
            ReadMonitoringValue(path);
        } else if (name.starts_with(kToolGroup)) {
            if (name.size() == kToolGroup.size()) {
                if (!values_.hasToolGroup) {
                    values_.hasToolGroup = true;
                    values_.toolGroupXml = path.back().element.xml();
                }
            } else if (const std::size_t digit = ToolValueDigit(name);
                       digit != 0 && !values_.toolValues[digit - 1] && NameAbove(path, 1) == kToolGroup) {
                values_.toolValues[digit - 1] = TextOf(path.back().element);
            }
        } else if (name == kDataElem) {
            if (NameAbove(path, 1) == kDataElem) AddEdge(path);
        } else if (name == "TC_DP1" && !values_.firstEdgeDp1) {
            if (NameAbove(path, 1) == "TC_DP" && NameAbove(path, 2) == kDataElem) {
                values_.firstEdgeDp1 = TextOf(path.back().element);
            }
        }
    }

    ToolDocumentValues finish() && { return std::move(values_); }

private:
    void AddEdge(Path path) {
        const std::size_t depth = path.size() - 1;
        if (edgeAtDepth_.size() <= depth) edgeAtDepth_.resize(depth + 1);
        edgeAtDepth_[depth] = values_.edges.size();
        values_.edges.emplace_back().index = Attribute(path.back().element, "Index");
    }

    // TC_MOP/<name> of an edge, first match per name. An edge is the most
    // recent one added at its depth when it is an ancestor of the value.
    void ReadMonitoringValue(Path path) {
        if (NameAbove(path, 1) != kMonitoringGroup || NameAbove(path, 2) != kDataElem ||
            NameAbove(path, 3) != kDataElem) {
            return;
        }
        ToolDocumentValues::Edge& edge = values_.edges[edgeAtDepth_[path.size() - 3]];
        for (std::size_t i = 0; i < kMonitoringNames.size(); ++i) {
            if (!edge.monitoring[i] && path.back().name == kMonitoringNames[i]) {
                edge.monitoring[i] = TextOf(path.back().element);
            }
        }
    }

    ToolDocumentValues values_;
    std::vector<std::size_t> edgeAtDepth_;  // the last edge added at each depth
};

// Collects the edited values (the elements marked with OldValue) from the
// elements of a walk.
class EditedValuesReader {
public:
    void visit(Path path, bool marked) {
        // The DataElem elements kept are those above the element: an
        // element's ancestors are exactly the earlier ones at a lower depth
        // that no element between them and it has replaced. The nearest one
        // is found without climbing, so deep documents cost no more than
        // flat ones.
        const std::size_t depth = path.size() - 1;
        while (!dataElems_.empty() && dataElems_.back().depth >= depth) dataElems_.pop_back();
        const NodeView above = dataElems_.empty() ? NodeView() : dataElems_.back().element;
        const xmldom::WalkStep& self = path.back();
        if (self.name == kDataElem) dataElems_.push_back({depth, self.element});
        if (!marked) return;
        EditedValue& value = edited_.emplace_back();
        const std::string_view parent = NameAbove(path, 1);
        const std::size_t colon = parent.find(':');
        value.group = colon == std::string_view::npos ? parent : parent.substr(colon + 1);
        value.name = self.name;
        value.element = self.element;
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
    class Forward final : public xmldom::ElementWalk::Visitor {
    public:
        explicit Forward(Readers&... forwarded) : readers_(forwarded...) {}
        void visit(Path path, bool marked) override {
            std::apply([&](auto&... reader) { (reader.visit(path, marked), ...); }, readers_);
        }

    private:
        std::tuple<Readers&...> readers_;
    };
    Forward forward(readers...);
    // Only the edited values' reader asks for the mark.
    constexpr bool kMarks = (std::is_same_v<Readers, EditedValuesReader> || ...);
    xmldom::ElementWalk::forEachElementBelow(DocumentOf(anyNode), kMarks ? "OldValue" : "", forward);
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
