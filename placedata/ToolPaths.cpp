#include "placedata/ToolPaths.h"

#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "xmldom/ElementPaths.h"
#include "xmldom/ElementWalk.h"
#include "xmldom/NodeView.h"

namespace kestwick {

namespace {

using xmldom::NodeView;

constexpr std::string_view kDataElem = "DataElem";
constexpr std::string_view kMonitoringGroup = "TC_MOP";

using Path = std::span<xmldom::WalkStep>;

// The name of the element `levels` above the last of the path: 0 is the
// element's own, 1 its parent's; empty above the path (the document).
const char* NameAbove(Path path, std::size_t levels) {
    return levels < path.size() ? path[path.size() - 1 - levels].name : "";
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

NodeView DocumentOf(const xmldom::Node& anyNode) { return NodeView(anyNode.ownerDocument()); }

// What an element's name makes of it for the mapping's paths.
enum class Role : std::uint8_t {
    Other,  // 0, the tag of an element not yet looked at
    DataElem,
    ToolGroup,
    ToolValue,
    EdgeGroup,
    FirstEdgeValue,
    MonitoringGroup,
    MonitoringValue
};

struct Kind {
    Role role = Role::Other;
    std::uint8_t slot = 0;  // ToolValue: n - 1 of TC_TPn; MonitoringValue: its place in kMonitoringNames
};

// The monitoring names differ only after "TC_MOP": their numbers, in the
// same order.
constexpr auto kMonitoringNumbers = [] {
    std::array<std::string_view, kMonitoringNames.size()> numbers;
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = kMonitoringNames[i].substr(kMonitoringGroup.size());
    return numbers;
}();

// Tells the names by their characters after the common "TC_": most elements
// are values that none of the paths selects, and a name is looked at once.
inline Kind KindOf(const char* name) {
    if (name[0] == 'D') return {xmldom::NameIs(name, kDataElem) ? Role::DataElem : Role::Other};
    if (name[0] != 'T' || name[1] != 'C' || name[2] != '_') return {};
    const char* rest = name + 3;
    if (rest[0] == 'T' && rest[1] == 'P') {
        // "TC_TP" or "TC_TP1" .. "TC_TP9"
        const char digit = rest[2];
        if (digit == '\0') return {Role::ToolGroup};
        if (digit >= '1' && digit <= '9' && rest[3] == '\0') {
            return {Role::ToolValue, static_cast<std::uint8_t>(digit - '1')};
        }
    } else if (rest[0] == 'D' && rest[1] == 'P') {
        if (rest[2] == '\0') return {Role::EdgeGroup};
        if (rest[2] == '1' && rest[3] == '\0') return {Role::FirstEdgeValue};
    } else if (rest[0] == 'M' && rest[1] == 'O' && rest[2] == 'P') {
        const char* number = rest + 3;
        if (*number == '\0') return {Role::MonitoringGroup};
        for (std::size_t i = 0; i < kMonitoringNumbers.size(); ++i) {
            if (xmldom::NameIs(number, kMonitoringNumbers[i]))
                return {Role::MonitoringValue, static_cast<std::uint8_t>(i)};
        }
    }
    return {};
}

// The text content of the element visited into the value, read from the
// walk when it holds one text.
void TakeText(std::optional<std::string>& value, Path path, const char* soleText) {
    if (soleText != nullptr) {
        value.emplace(soleText);
    } else {
        value.emplace(TextOf(path.back().element));
    }
}

// Collects what the mapping reads from the elements of a walk.
class ToolDocumentReader {
public:
    // Most elements are values that none of the paths selects: they cost
    // the look at their name. Inlined into the walk's one call per element.
    [[gnu::always_inline]] void visit(Path path, bool /*marked*/, const char* soleText) {
        const Kind kind = KindOf(path.back().name);
        // Each element keeps its role on the path, for the elements below it.
        path.back().tag = static_cast<std::uint8_t>(kind.role);
        // Groups are only looked at from the elements below them.
        if (kind.role != Role::Other && kind.role != Role::EdgeGroup && kind.role != Role::MonitoringGroup) {
            Take(path, kind, soleText);
        }
    }

    ToolDocumentValues finish() && { return std::move(values_); }

private:
    // Whether the element `levels` above the one visited has the role.
    static bool IsAbove(Path path, std::size_t levels, Role role) {
        return levels < path.size() && path[path.size() - 1 - levels].tag == static_cast<std::uint8_t>(role);
    }

    void Take(Path path, Kind kind, const char* soleText) {
        switch (kind.role) {
        case Role::ToolGroup:
            if (!values_.hasToolGroup) {
                values_.hasToolGroup = true;
                values_.toolGroupXml = path.back().element.xml();
            }
            break;
        case Role::ToolValue:
            if (!values_.toolValues[kind.slot] && IsAbove(path, 1, Role::ToolGroup)) {
                TakeText(values_.toolValues[kind.slot], path, soleText);
            }
            break;
        case Role::DataElem:
            if (IsAbove(path, 1, Role::DataElem)) AddEdge(path);
            break;
        case Role::FirstEdgeValue:
            if (!values_.firstEdgeDp1 && IsAbove(path, 1, Role::EdgeGroup) && IsAbove(path, 2, Role::DataElem)) {
                TakeText(values_.firstEdgeDp1, path, soleText);
            }
            break;
        case Role::MonitoringValue: ReadMonitoringValue(path, kind.slot, soleText); break;
        default: break;
        }
    }

    void AddEdge(Path path) {
        const std::size_t depth = path.size() - 1;
        if (edgeAtDepth_.size() <= depth) edgeAtDepth_.resize(depth + 1);
        edgeAtDepth_[depth] = values_.edges.size();
        // A tool has a few edges: room for them at once.
        if (values_.edges.empty()) values_.edges.reserve(kTypicalEdges);
        values_.edges.emplace_back().index = Attribute(path.back().element, "Index");
    }

    // TC_MOP/<name> of an edge, first match per name. An edge is the most
    // recent one added at its depth when it is an ancestor of the value.
    void ReadMonitoringValue(Path path, std::size_t slot, const char* soleText) {
        if (!IsAbove(path, 1, Role::MonitoringGroup) || !IsAbove(path, 2, Role::DataElem) ||
            !IsAbove(path, 3, Role::DataElem)) {
            return;
        }
        std::optional<std::string>& value = values_.edges[edgeAtDepth_[path.size() - 3]].monitoring[slot];
        if (!value) TakeText(value, path, soleText);
    }

    static constexpr std::size_t kTypicalEdges = 8;
    ToolDocumentValues values_;
    std::vector<std::size_t> edgeAtDepth_;  // the last edge added at each depth
};

// Collects the edited values (the elements marked with OldValue) from the
// elements of a walk.
class EditedValuesReader {
public:
    // Inlined into the walk's one call per element.
    [[gnu::always_inline]] void visit(Path path, bool marked, const char* /*soleText*/) {
        // The DataElem elements kept are those above the element: an
        // element's ancestors are exactly the earlier ones at a lower depth
        // that no element between them and it has replaced. The nearest one
        // is found without climbing, so deep documents cost no more than
        // flat ones.
        const std::size_t depth = path.size() - 1;
        while (!dataElems_.empty() && dataElems_.back().depth >= depth) dataElems_.pop_back();
        if (marked) Add(path, dataElems_.empty() ? NodeView() : dataElems_.back().element);
        if (xmldom::NameIs(path.back().name, kDataElem)) {
            if (dataElems_.capacity() == 0) dataElems_.reserve(kTypicalCount);
            dataElems_.push_back({depth, path.back().element});
        }
    }

    std::vector<EditedValue> finish() && { return std::move(edited_); }

private:
    void Add(Path path, NodeView dataElemAbove) {
        if (edited_.empty()) edited_.reserve(kTypicalCount);
        EditedValue& value = edited_.emplace_back();
        const std::string_view parent = NameAbove(path, 1);
        const std::size_t colon = parent.find(':');
        value.group = colon == std::string_view::npos ? parent : parent.substr(colon + 1);
        value.name = path.back().name;
        value.element = path.back().element;
        if (dataElemAbove) {
            value.insideDataElem = true;
            value.index = Attribute(dataElemAbove, "Index");
        }
    }

    struct DataElemAbove {
        std::size_t depth;
        NodeView element;
    };
    // A handed-back tool has a few edits and DataElem levels: room for them
    // at once.
    static constexpr std::size_t kTypicalCount = 8;
    std::vector<EditedValue> edited_;
    std::vector<DataElemAbove> dataElems_;
};

// Hands every element of the node's document to each reader, in one walk.
template <class... Readers>
void ReadInOneWalk(const xmldom::Node& anyNode, Readers&... readers) {
    class Forward final : public xmldom::ElementWalk::Visitor {
    public:
        explicit Forward(Readers&... forwarded) : readers_(forwarded...) {}
        bool visit(Path path, bool marked, const char* soleText) override {
            std::apply([&](auto&... reader) { (reader.visit(path, marked, soleText), ...); }, readers_);
            return true;
        }

    private:
        std::tuple<Readers&...> readers_;
    };
    Forward forward(readers...);
    // Only the edited values' reader asks for the mark.
    constexpr bool kMarks = (std::is_same_v<Readers, EditedValuesReader> || ...);
    xmldom::ElementWalk::forEachElementBelow(DocumentOf(anyNode), kMarks ? "OldValue" : nullptr, forward);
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
