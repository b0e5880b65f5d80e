// The three roads of a tool between the container and an in-process host
// computer, on the virtual clock, each against the file reads and writes the
// road makes alone:
// - a selection fetched and placed: the host computer copies the tool's file
//   from its store into the exchange folder, the component reads it;
// - a load reported with function 27 and removed, and an unload reported
//   with function 21: the component writes the tool's file, the host
//   computer reads it and stores it.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/xmldom/XmlDom.h>
#include "bench/RatioReporter.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "placedata/ViewId.h"
#include "sim/flr/Files.h"
#include "sim/flr/FlrLink.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/host/SimHost.h"
#include "sim/support/TempFolder.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"

namespace {

using namespace kestwick;

constexpr int64_t kRoadLimitMs = 60000;

struct Scene {
    Scene() {
        host.Trace().SetAllOn(false);
        sim::StoreSampleTools(*computer);
        sim::UseInProcessLink(host.Factory(), computer);
        rpc->ContainerObj_Init(container, host.NewConfiguration());
        // The first selection after Init only records its time.
        Select();
        unload->isUnload = true;
        unload->source->container = container;
        unload->source->placeNo = 1;
        unload->target->container = other;
        unload->target->placeNo = 1;
        auto worker = std::make_shared<RPCHandlingWorker>();
        worker->Init(rpc, unload);
    }

    void Select() {
        auto view = host.NewSelectionView();
        view->viewId = "V1";
        view->contextId = "CTX";
        view->selection = host.NewToolSelection();
        view->selection->selectionTime = ++selectionTime;
        view->selection->toolId = "DRILL_8";
        view->selection->duploNo = 1;
        view->selection->selectToolId = true;
        view->selection->selectDuploNo = true;
        rpc->ContainerObj_Notify(host::SELECTION_UPDATE, view);
    }

    // Runs the clock until the container is ready and the condition holds.
    bool RunUntil(const std::function<bool()>& done) {
        return host.Loop().RunUntil([&] { return container->State() == 2 && done(); }, kRoadLimitMs);
    }

    sim::TempFolder folder;
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(sim::HostComputerOptions{
        .toolFolder = folder.Path() + "/tools", .exchangeFolder = folder.Path() + "/exchange"});
    sim::SimHost host;
    std::shared_ptr<sim::SimContainer> container = host.CreateContainer({.containerId = "C1", .nodeId = "N1"});
    std::shared_ptr<sim::SimContainer> other = host.CreateContainer({.containerId = "C2", .nodeId = "N1"});
    std::shared_ptr<RPCContainer> rpc = std::make_shared<RPCContainer>();
    std::shared_ptr<sim::SimHandlingProxy> unload = host.NewHandlingProxy();
    double selectionTime = 0;
};

Scene* scene = nullptr;

void BM_SelectionFetchedAndPlaced(benchmark::State& state) {
    for (auto _ : state) {
        scene->Select();
        if (!scene->RunUntil([] { return scene->container->StubAt(1) != nullptr; })) {
            state.SkipWithError("the tool did not arrive");
            break;
        }
        scene->container->DeletePlace(scene->container->StubAt(1));
        RemoveViewIdByKey("CTX|V1|1");
    }
}

void BM_SelectionFiles(benchmark::State& state) {
    const std::string stored = scene->computer->ToolFile("DRILL_8", 1);
    const std::string handedOut = scene->folder.Path() + "/exchange/baseline.wzd";
    for (auto _ : state) {
        sim::WriteFileAtomically(handedOut, sim::ReadWholeFile(stored));
        benchmark::DoNotOptimize(sim::ReadWholeFile(handedOut));
    }
}

// A tool of the magazine with its record, as a load or an arrival leaves it.
void PutTool(const std::string& name, const std::string& key) {
    auto stub = scene->host.NewStub();
    const xmldom::Document doc = xmldom::Document::create();
    AsciiToXml(scene->computer->ToolFile("DRILL_8", 1), doc);
    scene->rpc->XML2PATS(stub, doc);
    scene->container->SetPlace(stub, 1);
    auto record = std::make_shared<ViewId>();
    record->Init(name, stub, doc.documentElement());
    AddViewId(record, key);
}

void BM_LoadReported(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        PutTool(ViewId::kUnloadToFLR, "UnloadToFLR_1");
        state.ResumeTiming();
        if (!scene->RunUntil([] { return scene->container->StubAt(1) == nullptr; })) {
            state.SkipWithError("the tool was not reported");
            break;
        }
    }
}

void BM_UnloadReported(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        PutTool("CTX|V1|1", "CTX|V1|1");
        scene->unload->ClearCalls();
        state.ResumeTiming();
        scene->unload->RaiseStartUnload();
        scene->unload->RaiseCommitUnload();
        if (!scene->RunUntil([] { return scene->computer->Pokes().back().item == "R_DATA_H"; }) ||
            scene->unload->CallNames().back() != "CommitUnloadDone") {
            state.SkipWithError("the tool was not unloaded");
            break;
        }
    }
}

void BM_ReportFiles(benchmark::State& state) {
    const std::string exported = scene->folder.Path() + "/exchange/baseline.wzd";
    const std::string stored = scene->computer->ToolFile("BASELINE", 1);
    const std::string bytes = sim::ReadWholeFile(scene->computer->ToolFile("DRILL_8", 1));
    for (auto _ : state) {
        std::ofstream(exported, std::ios::binary) << bytes;
        sim::WriteFileAtomically(stored, sim::ReadWholeFile(exported));
    }
}

BENCHMARK(BM_SelectionFetchedAndPlaced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadReported)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnloadReported)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportFiles)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    {
        Scene built;
        scene = &built;
        bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
            reporter.PrintRatio("selection fetched and placed / its file reads and writes",
                                "BM_SelectionFetchedAndPlaced", "BM_SelectionFiles", 2.0);
            reporter.PrintRatio("load reported (27) / its file reads and writes", "BM_LoadReported", "BM_ReportFiles",
                                2.0);
            reporter.PrintRatio("unload reported (21) / its file reads and writes", "BM_UnloadReported",
                                "BM_ReportFiles", 2.0);
        });
        built.rpc->ContainerObj_Free();
        scene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
