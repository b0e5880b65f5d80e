// A whole load against the mapping it cannot avoid: assign, prepare and
// start of one tool into a given free place of a container of 1,999 places
// that is half full (1,000 tools, each with its registry record), against
// XML2PATS of the same tool onto a new stub. Each load is undone inside the
// timed loop (stub deleted, record removed), so the figure is an upper bound.
// Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/xmldom/XmlDom.h>
#include "bench/RatioReporter.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "placedata/ViewId.h"
#include "sim/host/SimHost.h"

namespace {

using namespace kestwick;

constexpr int32_t kTools = 1000;
constexpr int32_t kTargetPlace = 1500;

// A typical tool: nine tool parameters and four edges with monitoring values.
xmldom::Document ToolDocument(const std::string& toolId) {
    std::string xml = "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>" + toolId +
                      "</TC_TP2><TC_TP3>1</TC_TP3><TC_TP4>2</TC_TP4><TC_TP5>3</TC_TP5><TC_TP6>4</TC_TP6>"
                      "<TC_TP7>5</TC_TP7><TC_TP8>2</TC_TP8><TC_TP9>0</TC_TP9></TC_TP>";
    for (int edge = 1; edge <= 4; ++edge) {
        xml += "<DataElem Index=\"" + std::to_string(edge) +
               "\"><TC_DP><TC_DP1>120</TC_DP1><TC_DP3>120.5</TC_DP3></TC_DP><TC_MOP><TC_MOP1>0.5</TC_MOP1>"
               "<TC_MOP2>15</TC_MOP2><TC_MOP3>0</TC_MOP3><TC_MOP4>3000</TC_MOP4></TC_MOP></DataElem>";
    }
    return xmldom::Document::parse(xml + "</DataElem></ToolList>");
}

struct Scene {
    Scene() {
        host.Trace().SetAllOn(false);
        // Init gives 0 whatever happens.
        (void)rpc->ContainerObj_Init(container, host.NewConfiguration());
        for (int32_t placeNo = 1; placeNo <= kTools; ++placeNo) {
            const std::string toolId = "DRILL_" + std::to_string(placeNo);
            auto stub = host.NewStub();
            const xmldom::Document doc = ToolDocument(toolId);
            if (rpc->XML2PATS(stub, doc) != 0 || container->SetPlace(stub, placeNo) != 0) {
                throw std::runtime_error("container not filled");
            }
            auto record = std::make_shared<ViewId>();
            // A record of the fixture, on a stub of its own: its Init cannot fail.
            (void)record->Init(toolId, stub, doc.documentElement());
            rpc->ViewIds().AddViewId(record, "Ctx|View|" + std::to_string(placeNo));
        }
        proxy->source->container = host.CreateContainer({.containerId = "C2", .nodeId = "N1"});
        proxy->source->placeNo = 1;
        proxy->target->container = container;
        proxy->target->placeNo = kTargetPlace;
        proxy->tool->toolId = "LOADED";
        proxy->tool->duploNo = 1;
        rpc->ContainerObj_Notify(host::HANDLING_PROXY, proxy);
        host.Trace().Clear();
    }

    sim::SimHost host;
    std::shared_ptr<sim::SimContainer> container = host.CreateContainer({.containerId = "C1", .nodeId = "N1"});
    std::shared_ptr<RPCContainer> rpc = std::make_shared<RPCContainer>();
    std::shared_ptr<sim::SimHandlingProxy> proxy = host.NewHandlingProxy();
    xmldom::Document tool = ToolDocument("LOADED");
};

Scene* scene = nullptr;

void BM_WholeLoad(benchmark::State& state) {
    const std::string key = "UnloadToFLR_" + std::to_string(kTargetPlace);
    for (auto _ : state) {
        scene->proxy->RaiseAssignePlaces();
        scene->proxy->RaisePrepareLoad();
        scene->proxy->RaiseStartLoad(scene->tool.documentElement());
        if (scene->proxy->CallNames().back() != "StartLoadDone") {
            state.SkipWithError("the load failed");
            break;
        }
        scene->container->DeletePlace(scene->container->StubAt(kTargetPlace));
        scene->rpc->ViewIds().RemoveViewIdByKey(key);
        scene->proxy->ClearCalls();
        scene->host.Trace().Clear();
    }
}

void BM_XML2PATS(benchmark::State& state) {
    for (auto _ : state) {
        const auto stub = scene->host.NewStub();
        benchmark::DoNotOptimize(scene->rpc->XML2PATS(stub, scene->tool.documentElement()));
        scene->host.Trace().Clear();
    }
}

BENCHMARK(BM_WholeLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XML2PATS)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    {
        Scene built;
        scene = &built;
        bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
            reporter.PrintRatio("whole load / XML2PATS", "BM_WholeLoad", "BM_XML2PATS", 3.0);
        });
        scene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
