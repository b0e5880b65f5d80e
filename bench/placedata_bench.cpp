// Place data against its floors: XML2PATS of a typical tool against a walk
// of the same tool that converts every value; a PROXY_WRITE_DATA command
// with three edited values against pugixml parsing the handed-back
// document, in a container of 2,000 records (GetToolDetails of a
// magazine's size is container_bench's). Then the cost per unit at many units
// against a few: XML2PATS per edge (20,000 edges against 20) and
// PROXY_WRITE_DATA per edited value (4,000 against 4), and the numeric tail
// of an edited element's name per digit (16,000 digits against 16). Prints
// the ratios at the end.
//
// The host objects here are plain ones (no fault switches, a trace service
// that keeps nothing), so that the figures are the component's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/host/TraceService.h>
#include <kestwick/xmldom/XmlDom.h>
#include "bench/RatioReporter.h"
#include "common/Numbers.h"
#include "common/ViewRegistry.h"
#include "common/XPathHelpers.h"
#include "container/RPCContainer.h"
#include "placedata/ViewId.h"
#include "placedata/XML2PATS.h"
#include "xmldom/NodeView.h"

namespace {

using namespace kestwick;

constexpr int kEdges = 4;
constexpr int kRecords = 2000;

class PlainEdge : public host::PlaceToolEdge {
public:
    explicit PlainEdge(int16_t edgeNo) : edgeNo_(edgeNo) {}
    int16_t EdgeNo() const override { return edgeNo_; }
    void SetEdgeNo(int16_t value) override { edgeNo_ = value; }
    int32_t TcMop1() const override { return mop_[0]; }
    void SetTcMop1(int32_t value) override { mop_[0] = value; }
    int32_t TcMop2() const override { return mop_[1]; }
    void SetTcMop2(int32_t value) override { mop_[1] = value; }
    int32_t TcMop3() const override { return mop_[2]; }
    void SetTcMop3(int32_t value) override { mop_[2] = value; }
    int32_t TcMop4() const override { return mop_[3]; }
    void SetTcMop4(int32_t value) override { mop_[3] = value; }
    int32_t TcMop11() const override { return mop_[4]; }
    void SetTcMop11(int32_t value) override { mop_[4] = value; }
    int32_t TcMop13() const override { return mop_[5]; }
    void SetTcMop13(int32_t value) override { mop_[5] = value; }

private:
    int16_t edgeNo_;
    int32_t mop_[6] = {};
};

class PlainStub : public host::PlaceAndToolStub {
public:
    explicit PlainStub(int32_t placeNo = 0) : placeNo_(placeNo) {}
    int32_t PlaceNo() const override { return placeNo_; }
    bool IsEmptyPlace() const override { return toolId_.empty(); }
    std::string ToolId() const override { return toolId_; }
    void SetToolId(const std::string& value) override { toolId_ = value; }
    int16_t DuploNo() const override { return duploNo_; }
    void SetDuploNo(int16_t value) override { duploNo_ = value; }
    std::string ToolText() const override { return toolText_; }
    void SetToolText(const std::string& value) override { toolText_ = value; }
    bool ToolDataValid() const override { return valid_; }
    void SetToolDataValid(bool value) override { valid_ = value; }
    int16_t TcDp1() const override { return tcDp1_; }
    void SetTcDp1(int16_t value) override { tcDp1_ = value; }
    uint8_t TcTp3() const override { return tp_[0]; }
    void SetTcTp3(uint8_t value) override { tp_[0] = value; }
    uint8_t TcTp4() const override { return tp_[1]; }
    void SetTcTp4(uint8_t value) override { tp_[1] = value; }
    uint8_t TcTp5() const override { return tp_[2]; }
    void SetTcTp5(uint8_t value) override { tp_[2] = value; }
    uint8_t TcTp6() const override { return tp_[3]; }
    void SetTcTp6(uint8_t value) override { tp_[3] = value; }
    int16_t TcTp7() const override { return tp7_; }
    void SetTcTp7(int16_t value) override { tp7_ = value; }
    int16_t TcTp8() const override { return tp8_; }
    void SetTcTp8(int16_t value) override { tp8_ = value; }
    int16_t TcTp9() const override { return tp9_; }
    void SetTcTp9(int16_t value) override { tp9_ = value; }
    int16_t EdgeCount() const override { return static_cast<int16_t>(edges_.size()); }
    std::shared_ptr<host::PlaceToolEdge> EdgeAt(int16_t position) const override {
        return position >= 1 && position <= EdgeCount() ? edges_[static_cast<std::size_t>(position) - 1] : nullptr;
    }
    std::shared_ptr<host::PlaceToolEdge> EdgeByNo(int16_t edgeNo) const override {
        for (const auto& edge : edges_) {
            if (edge->EdgeNo() == edgeNo) return edge;
        }
        return nullptr;
    }
    void AddEdge(int16_t edgeNo) override {
        if (!EdgeByNo(edgeNo)) edges_.push_back(std::make_shared<PlainEdge>(edgeNo));
    }

private:
    int32_t placeNo_;
    std::string toolId_, toolText_;
    int16_t duploNo_ = 0, tcDp1_ = 0, tp7_ = 0, tp8_ = 0, tp9_ = 0;
    uint8_t tp_[4] = {};
    bool valid_ = false;
    std::vector<std::shared_ptr<host::PlaceToolEdge>> edges_;
};

// A trace service with every module off that keeps nothing.
class QuietTrace : public host::TraceService {
public:
    bool IsOn(int32_t) override { return false; }
    void Write(int32_t, const std::string&) override {}
    int32_t WriteError(int32_t, int32_t, const std::string&) override { return -1; }
};

class PlainFactory : public host::HostFactory {
public:
    std::shared_ptr<host::PlaceAndToolStub> CreatePlaceAndToolStub() override { return std::make_shared<PlainStub>(); }
    std::shared_ptr<host::HostTimer> CreateHostTimer() override { return nullptr; }
    std::shared_ptr<host::lunet> CreateLunet() override { return nullptr; }
    std::shared_ptr<host::TraceService> CreateTraceService() override { return std::make_shared<QuietTrace>(); }
};

class PlainProxy : public host::PlaceDataProxy {
public:
    void SetHandler(const host::HostObjectPtr& handler) override { handler_ = handler; }
    std::shared_ptr<host::PlaceAndToolStub> ToolStub() const override { return toolStub; }
    int32_t CommandResult() const override { return result_; }
    void SetCommandResult(int32_t value) override { result_ = value; }
    void SetToolData(const xmldom::Node&) override {}
    xmldom::Node ToolData() const override { return toolData; }

    void Raise(int32_t command) const { OnNewCommand.Raise(command); }
    void DropHandler() { handler_.reset(); }

    std::shared_ptr<host::PlaceAndToolStub> toolStub;
    xmldom::Node toolData;

private:
    host::HostObjectPtr handler_;
    int32_t result_ = 0;
};

// A tool of ten tool values and the edges, each with eight edge
// parameters and six monitoring values; of the first editedEdges edges one
// monitoring value carries a new value and its old one.
std::string ToolXml(int edges, int editedEdges) {
    std::string xml = R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1>)"
                      R"(<TC_TP2>DRILL_1</TC_TP2><TC_TP3>1</TC_TP3><TC_TP4>2</TC_TP4><TC_TP5>3</TC_TP5>)"
                      R"(<TC_TP6>4</TC_TP6><TC_TP7>5</TC_TP7><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9>)"
                      R"(<TC_TP10>0</TC_TP10></TC_TP>)";
    for (int e = 1; e <= edges; ++e) {
        xml += R"(<DataElem Index=")" + std::to_string(e) +
               R"("><TC_DP><TC_DP1>120</TC_DP1><TC_DP2>2</TC_DP2>)"
               R"(<TC_DP3>120.5</TC_DP3><TC_DP4>0</TC_DP4><TC_DP5>0</TC_DP5><TC_DP6>4.25</TC_DP6><TC_DP7>0</TC_DP7>)"
               R"(<TC_DP8>0</TC_DP8></TC_DP><TC_MOP><TC_MOP1>5</TC_MOP1>)";
        xml += e <= editedEdges ? R"(<TC_MOP2 OldValue="15">)" + std::to_string(10 + e % 5) + "</TC_MOP2>"
                                : std::string("<TC_MOP2>15</TC_MOP2>");
        xml +=
            "<TC_MOP3>0</TC_MOP3><TC_MOP4>3000</TC_MOP4><TC_MOP11>20</TC_MOP11><TC_MOP13>5000</TC_MOP13>"
            "</TC_MOP></DataElem>";
    }
    return xml + "</DataElem></ToolList>";
}

// The typical tool: four edges; handed back, three of them edited.
std::string ToolXml(bool edited) { return ToolXml(kEdges, edited ? 3 : 0); }

constexpr int kFewUnits = 4;
constexpr int kManyUnits = 4000;
constexpr int kFewEdges = 20;
constexpr int kManyEdges = 20000;

// A stub that holds a tool of that many edges.
struct MappedTool {
    explicit MappedTool(int edges, int32_t placeNo = 0)
        : doc(xmldom::Document::parse(ToolXml(edges, 0))), stub(std::make_shared<PlainStub>(placeNo)) {
        if (XML2PATS(stub, doc.documentElement()) != 0) throw std::runtime_error("tool not mapped");
    }
    xmldom::Document doc;
    std::shared_ptr<PlainStub> stub;
};

// A place-data proxy of the container whose tool has that many edges, all
// edited in the document it hands back.
struct EditedTool {
    EditedTool(RPCContainer& container, int edges, int32_t placeNo) : tool(edges, placeNo) {
        auto record = std::make_shared<ViewId>();
        if (record->Init("Sel|" + std::to_string(placeNo), tool.stub, tool.doc.documentElement()) != 0) {
            throw std::runtime_error("record not made");
        }
        container.ViewIds().AddViewId(record, record->ViewName());
        proxy->toolStub = tool.stub;
        proxy->toolData = xmldom::Document::parse(ToolXml(edges, edges)).documentElement();
        container.ContainerObj_Notify(host::PLACE_DATA, proxy);
    }
    ~EditedTool() { proxy->DropHandler(); }

    MappedTool tool;
    std::shared_ptr<PlainProxy> proxy = std::make_shared<PlainProxy>();
};

struct Workload {
    std::string toolText = ToolXml(false);
    xmldom::Document tool = xmldom::Document::parse(toolText);
    std::string handedBackText = ToolXml(true);
    // The stored tool is in place 1 and has the registry's first record.
    std::shared_ptr<PlainStub> stub = std::make_shared<PlainStub>(1);

    // The container with a place-data worker for the stored tool.
    std::shared_ptr<RPCContainer> container = std::make_shared<RPCContainer>();
    std::shared_ptr<PlainProxy> proxy = std::make_shared<PlainProxy>();

    // Places 1 to 2,000 hold stubs, each with its record in that order.
    Workload() {
        for (int placeNo = 1; placeNo <= kRecords; ++placeNo) {
            const bool first = placeNo == 1;
            auto placed = first ? stub : std::make_shared<PlainStub>(placeNo);
            auto record = std::make_shared<ViewId>();
            // A record of the fixture, on a stub of its own: its Init cannot fail.
            (void)record->Init("Sel|" + std::to_string(placeNo), placed,
                               first ? xmldom::Node(tool.documentElement()) : xmldom::Node());
            container->ViewIds().AddViewId(record, record->ViewName());
        }
        if (XML2PATS(stub, tool.documentElement()) != 0) throw std::runtime_error("tool not mapped");
        proxy->toolStub = stub;
        proxy->toolData = xmldom::Document::parse(handedBackText).documentElement();
        container->ContainerObj_Notify(host::PLACE_DATA, proxy);
        // Their records follow the 2,000 places'.
        fewEdits.emplace(*container, kFewUnits, kRecords + 1);
        manyEdits.emplace(*container, kManyUnits, kRecords + 2);
        for (const PlainProxy* raised : {proxy.get(), fewEdits->proxy.get(), manyEdits->proxy.get()}) {
            raised->Raise(host::PROXY_WRITE_DATA);
            if (raised->CommandResult() != 24) throw std::runtime_error("write command failed");
        }
    }
    ~Workload() { proxy->DropHandler(); }

    std::optional<EditedTool> fewEdits;
    std::optional<EditedTool> manyEdits;
    MappedTool fewEdges{kFewEdges};
    MappedTool manyEdges{kManyEdges};
};

Workload* work = nullptr;

// The handed-back document parsed with the options the XML layer parses
// with (values of blanks kept, UTF-8).
void BM_PugixmlParseHandedBack(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(work->handedBackText.data(), work->handedBackText.size(),
                                                 pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                 pugi::encoding_utf8));
    }
}

// The floor of the mapping: every node of the tool visited and every text
// converted to a number, as the mapping converts the values it writes.
void BM_WalkAndConvert(benchmark::State& state) {
    const xmldom::NodeView root(work->tool);
    std::string text;
    for (auto _ : state) {
        double sum = 0;
        for (xmldom::NodeView node = root.firstChild(); node; node = node.nextBelow(root)) {
            if (!node.name().empty()) continue;
            text.clear();
            node.appendText(text);
            sum += ParseLocaleNumber(text).value_or(0);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void MapTool(benchmark::State& state, const MappedTool& tool) {
    const xmldom::Node element = tool.doc.documentElement();
    for (auto _ : state) benchmark::DoNotOptimize(XML2PATS(tool.stub, element));
}

void BM_XML2PATS(benchmark::State& state) {
    const xmldom::Node element = work->tool.documentElement();
    for (auto _ : state) benchmark::DoNotOptimize(XML2PATS(work->stub, element));
}

void BM_XML2PATSFewEdges(benchmark::State& state) { MapTool(state, work->fewEdges); }
void BM_XML2PATSManyEdges(benchmark::State& state) { MapTool(state, work->manyEdges); }

void BM_WriteDataCommand(benchmark::State& state) {
    for (auto _ : state) work->proxy->Raise(host::PROXY_WRITE_DATA);
}

void BM_WriteDataFewEdits(benchmark::State& state) {
    for (auto _ : state) work->fewEdits->proxy->Raise(host::PROXY_WRITE_DATA);
}

void BM_WriteDataManyEdits(benchmark::State& state) {
    for (auto _ : state) work->manyEdits->proxy->Raise(host::PROXY_WRITE_DATA);
}

// The numeric tail of an edited element's name, which the host chooses.
constexpr int kShortTail = 16;
constexpr int kLongTail = 16000;

void NumericSuffix(benchmark::State& state, int digits) {
    const std::string name = "TC_MOP" + std::string(static_cast<std::size_t>(digits), '1');
    for (auto _ : state) benchmark::DoNotOptimize(GetNumericSuffix(name));
}

void BM_NumericSuffixShortTail(benchmark::State& state) { NumericSuffix(state, kShortTail); }
void BM_NumericSuffixLongTail(benchmark::State& state) { NumericSuffix(state, kLongTail); }

BENCHMARK(BM_PugixmlParseHandedBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkAndConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XML2PATS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XML2PATSFewEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XML2PATSManyEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDataCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteDataFewEdits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteDataManyEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumericSuffixShortTail)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_NumericSuffixLongTail)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    host::InstallHostFactory(std::make_shared<PlainFactory>());
    Workload workload;
    work = &workload;

    bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
        reporter.PrintRatio("XML2PATS / walk converting every value", "BM_XML2PATS", "BM_WalkAndConvert", 1.5);
        reporter.PrintRatio("PROXY_WRITE_DATA / pugixml parse of the handed-back document", "BM_WriteDataCommand",
                            "BM_PugixmlParseHandedBack", 4.0);
        reporter.PrintRatio("XML2PATS per edge: 20,000 edges / 20", "BM_XML2PATSManyEdges", "BM_XML2PATSFewEdges", 2.0,
                            kManyEdges, kFewEdges);
        reporter.PrintRatio("PROXY_WRITE_DATA per edited value: 4,000 / 4", "BM_WriteDataManyEdits",
                            "BM_WriteDataFewEdits", 2.0, kManyUnits, kFewUnits);
        reporter.PrintRatio("numeric tail of a name per digit: 16,000 / 16", "BM_NumericSuffixLongTail",
                            "BM_NumericSuffixShortTail", 2.0, kLongTail, kShortTail);
    });
    benchmark::Shutdown();
    return 0;
}
