#include "placedata/XML2PATS.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <kestwick/base/Error.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "placedata/EdgeNumberIndex.h"
#include "placedata/ToolPaths.h"

namespace kestwick {

namespace {

constexpr const char* kValueDefault = "0";
constexpr const char* kToolIdDefault = "-";
constexpr const char* kFirstEdgeDp1Default = "9999";

// The text read, or the default where the document has none; no copy.
std::string_view ValueOr(const std::optional<std::string>& value, std::string_view defaultValue) {
    return value ? std::string_view(*value) : defaultValue;
}

std::string_view ToolValue(const ToolDocumentValues& values, std::size_t n, const char* defaultValue = kValueDefault) {
    return ValueOr(values.toolValues[n - 1], defaultValue);
}

// A trace line of the mapping: the text, the value and ")", assembled in the
// buffer given (the mapping writes its lines whether tracing is on or not,
// one per edge: a buffer kept from line to line allocates once).
const std::string& LineOf(std::string& line, std::string_view text, std::string_view value) {
    line.clear();
    line.reserve(text.size() + value.size() + 1);
    line.append(text).append(value).append(")");
    return line;
}

// The nine tool-level properties, each read, converted and written before
// the next one is read.
void WriteToolValues(host::PlaceAndToolStub& stub, const ToolDocumentValues& values) {
    stub.SetDuploNo(TextToInt16(ToolValue(values, 1)));
    stub.SetToolId(std::string(ToolValue(values, 2, kToolIdDefault)));
    stub.SetTcTp3(TextToByte(ToolValue(values, 3)));
    stub.SetTcTp4(TextToByte(ToolValue(values, 4)));
    stub.SetTcTp5(TextToByte(ToolValue(values, 5)));
    stub.SetTcTp6(TextToByte(ToolValue(values, 6)));
    stub.SetTcTp7(TextToInt16(ToolValue(values, 7)));
    stub.SetTcTp8(TextToInt16(ToolValue(values, 8)));
    stub.SetTcTp9(TextToInt16(ToolValue(values, 9)));
}

int32_t Hundredths(std::string_view text) { return ToHundredths(TextToDouble(text)); }

void WriteMonitoringValues(host::PlaceToolEdge& edge, const ToolDocumentValues::Edge& values) {
    const auto value = [&values](std::size_t i) { return ValueOr(values.monitoring[i], kValueDefault); };
    edge.SetTcMop1(Hundredths(value(0)));
    edge.SetTcMop2(Hundredths(value(1)));
    edge.SetTcMop3(TextToInt32(value(2)));
    edge.SetTcMop4(TextToInt32(value(3)));
    edge.SetTcMop11(Hundredths(value(4)));
    edge.SetTcMop13(TextToInt32(value(5)));
}

// The stub's edges by number, read from the stub once per mapping: a host's
// EdgeByNo may search all its edges, which made the mapping of many edges
// quadratic. Holds the first edge of each number, the one EdgeByNo gives.
class EdgeIndex {
public:
    explicit EdgeIndex(host::PlaceAndToolStub& stub) : EdgeIndex(stub, stub.EdgeCount()) {}

    // The edge of that number, added to the stub when it has none.
    host::PlaceToolEdge& Edge(int16_t edgeNo) {
        if (const auto* found = edges_.find(edgeNo)) return **found;
        stub_.AddEdge(edgeNo);
        // A host appends the new edge; one that puts it elsewhere is asked
        // for it by number.
        auto edge = stub_.EdgeAt(stub_.EdgeCount());
        if (!edge || edge->EdgeNo() != edgeNo) edge = stub_.EdgeByNo(edgeNo);
        if (!edge) ThrowError(err::kMissingObject);
        return *edges_.tryEmplace(edgeNo, std::move(edge));
    }

private:
    EdgeIndex(host::PlaceAndToolStub& stub, int16_t count)
        : stub_(stub), edges_(static_cast<std::size_t>(std::max<int16_t>(count, 0))) {
        for (int16_t position = 1; position <= count; ++position) {
            auto edge = stub.EdgeAt(position);
            if (!edge) ThrowError(err::kMissingObject);
            const int16_t edgeNo = edge->EdgeNo();
            edges_.tryEmplace(edgeNo, std::move(edge));
        }
    }

    host::PlaceAndToolStub& stub_;
    EdgeNumberIndex<std::shared_ptr<host::PlaceToolEdge>> edges_;
};

void WriteEdges(host::PlaceAndToolStub& stub, const std::vector<ToolDocumentValues::Edge>& edges) {
    int16_t edgeCounter = 0;
    std::optional<EdgeIndex> index;  // built after the renumbering of a lone edge
    std::string line;
    for (const ToolDocumentValues::Edge& edgeValues : edges) {
        if (!edgeValues.index) ThrowError(err::kMissingObject);
        const int16_t iEdgeNo = TextToInt16(*edgeValues.index);
        Trace().Write(trace::kRPCContainer,
                      LineOf(line, "RPCContainer.XML2PATS() iEdgeNo = (", std::to_string(iEdgeNo)));
        if (edgeCounter == INT16_MAX) ThrowError(err::kOverflow);
        ++edgeCounter;
        // A stub that holds exactly one edge takes the document's first edge
        // number for it instead of gaining a second edge.
        if (edgeCounter == 1 && iEdgeNo > 1 && stub.EdgeCount() == 1) {
            const auto first = stub.EdgeAt(1);
            if (!first) ThrowError(err::kMissingObject);
            first->SetEdgeNo(iEdgeNo);
        }
        if (!index) index.emplace(stub);
        WriteMonitoringValues(index->Edge(iEdgeNo), edgeValues);
    }
}

// Writes the tool onto the stub; throws what fails.
void Map(host::PlaceAndToolStub& target, const ToolDocumentValues& values) {
    if (values.hasToolGroup) {
        std::string line;
        Trace().Write(trace::kRPCContainer,
                      LineOf(line, "RPCContainer.XML2PATS() ixmlElement.xml = (", values.toolGroupXml));
        WriteToolValues(target, values);
        target.SetTcDp1(TextToInt16(ValueOr(values.firstEdgeDp1, kFirstEdgeDp1Default)));
    } else {
        // The failure thrown below gives the result.
        (void)ReportFailure(trace::kRPCContainer, 31, "RPCContainer.XML2PATS() ixmlElement is nothing = true");
        // Without a tool group the document's edge values belong to no
        // known tool: the stub gets the default.
        target.SetTcDp1(TextToInt16(kFirstEdgeDp1Default));
        ThrowError(err::kMissingObject);
    }
    WriteEdges(target, values.edges);
    target.SetToolDataValid(true);
}

// Runs the mapping and gives its result; a failure is reported and its
// number returned.
template <class Mapping>
int32_t Reported(Mapping&& mapping) noexcept {
    try {
        return mapping();
    } catch (...) {
        // The result is the failure's own number, not the report number.
        (void)ReportCurrentFailure(trace::kRPCContainer, 30, "RPCContainer.XML2PATS: ");
        return FallbackReport(CurrentError());
    }
}

}  // namespace

int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub, const xmldom::Node& toolXml) noexcept {
    return Reported([&] {
        if (!toolXml) {
            // Nothing was written: the caller must not take the stub for a
            // mapped tool, so this is a failure like any missing object.
            // The result is 91 whatever the report number.
            (void)ReportFailure(trace::kRPCContainer, 39,
                                "RPCContainer.XML2PATS() theIXmlDomElement is nothing = true");
            return err::kMissingObject;
        }
        host::PlaceAndToolStub& target = Required(stub);
        Map(target, ReadToolDocument(toolXml));
        return 0;
    });
}

int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub, const ToolDocumentValues& values) noexcept {
    return Reported([&] {
        Map(Required(stub), values);
        return 0;
    });
}

}  // namespace kestwick
