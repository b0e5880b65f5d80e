// The three roads of a tool between the container and an in-process host
// computer, on the virtual clock, each against the file reads and writes the
// road makes alone:
// - a selection fetched and placed: the host computer copies the tool's file
//   from its store into the exchange folder, the component reads it;
// - a load reported with function 27 and removed, and an unload reported
//   with function 21: the component writes the tool's file, the host
//   computer reads it and stores it.
// The files lie on a memory file system (TMPDIR names one, as make bench
// does): on a disk the disk would dominate both sides. Prints the ratios at
// the end.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Files.h"
#include "bench/RatioReporter.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "placedata/ViewId.h"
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
        // Init gives 0 whatever happens.
        (void)rpc->ContainerObj_Init(container, host.NewConfiguration());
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
        scene->rpc->ViewIds().RemoveViewIdByKey("CTX|V1|1");
    }
}

void BM_SelectionFiles(benchmark::State& state) {
    const std::string stored = scene->computer->ToolFile("DRILL_8", 1);
    const std::string handedOut = scene->folder.Path() + "/exchange/baseline.wzd";
    for (auto _ : state) {
        files::ReplaceFile(handedOut, files::ReadAll(stored));
        benchmark::DoNotOptimize(files::ReadAll(handedOut));
    }
}

// A tool of the magazine with its record, as a load or an arrival leaves it.
// The stand-in host's record of the trace is emptied first, so that it does
// not grow over the runs.
void PutTool(const std::string& name, const std::string& key) {
    scene->host.Trace().Clear();
    auto stub = scene->host.NewStub();
    const xmldom::Document doc = xmldom::Document::create();
    AsciiToXml(scene->computer->ToolFile("DRILL_8", 1), doc);
    // The fixture's own tool: neither step can fail.
    (void)scene->rpc->XML2PATS(stub, doc);
    (void)scene->container->SetPlace(stub, 1);
    auto record = std::make_shared<ViewId>();
    // A record of the fixture, on a stub of its own: its Init cannot fail.
    (void)record->Init(name, stub, doc.documentElement());
    scene->rpc->ViewIds().AddViewId(record, key);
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

// The files of a report: the tool's file written beside its name, synced
// and renamed over it, as the export writes it (never half a file under its
// name), read once and stored by the host computer.
void BM_ReportFiles(benchmark::State& state) {
    const std::string exported = scene->folder.Path() + "/exchange/baseline.wzd";
    const std::string beside = exported + ".new";
    const std::string stored = scene->computer->ToolFile("BASELINE", 1);
    const std::string bytes = files::ReadAll(scene->computer->ToolFile("DRILL_8", 1));
    for (auto _ : state) {
        const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        benchmark::DoNotOptimize(::fsync(fd));
        ::close(fd);
        benchmark::DoNotOptimize(std::rename(beside.c_str(), exported.c_str()));
        files::ReplaceFile(stored, files::ReadAll(exported));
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
    const std::string folder = std::filesystem::temp_directory_path().string();
    struct statfs system {};
    const bool inMemory = ::statfs(folder.c_str(), &system) == 0 && system.f_type == TMPFS_MAGIC;
    std::printf("files in %s, %s\n", folder.c_str(), inMemory ? "a memory file system" : "NOT a memory file system");
    {
        Scene built;
        scene = &built;
        bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
            reporter.PrintRatio("selection fetched and placed / its file reads and writes",
                                "BM_SelectionFetchedAndPlaced", "BM_SelectionFiles", 1.5);
            reporter.PrintRatio("load reported (27) / its file reads and writes", "BM_LoadReported", "BM_ReportFiles",
                                1.5);
            reporter.PrintRatio("unload reported (21) / its file reads and writes", "BM_UnloadReported",
                                "BM_ReportFiles", 1.5);
        });
        built.rpc->ContainerObj_Free();
        scene = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
