// The container's searches against the same work on a tenth or less of the
// input: reading the last of 2,000 tools with GetToolDetails against the
// last of 20, filling the view registry with 30,000 records against 1,000
// (per record), and FindFreePlaceNo over 1,998 taken places against the
// 1,999 host calls it has to make. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/RatioReporter.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "placedata/ViewId.h"
#include "sim/host/SimHost.h"

namespace {

using namespace kestwick;

constexpr int32_t kPlaces = 2000;

// A container with tools in places 1 to `tools`, each with its record.
struct Magazine {
    explicit Magazine(int32_t tools) {
        host.Trace().SetAllOn(false);
        if (rpc->ContainerObj_Init(container, host.NewConfiguration()) != 0) throw std::runtime_error("no container");
        for (int32_t placeNo = 1; placeNo <= tools; ++placeNo) {
            auto stub = host.NewStub();
            if (container->SetPlace(stub, placeNo) != 0) throw std::runtime_error("container not filled");
            auto record = std::make_shared<ViewId>();
            if (record->Init("Ctx|View|" + std::to_string(placeNo), stub, xmldom::Node()) != 0) {
                throw std::runtime_error("record not made");
            }
            rpc->ViewIds().AddViewId(record, record->ViewName());
            last = stub;
        }
    }
    ~Magazine() { rpc->ContainerObj_Free(); }
    Magazine(const Magazine&) = delete;
    Magazine& operator=(const Magazine&) = delete;

    sim::SimHost host;
    std::shared_ptr<sim::SimContainer> container =
        host.CreateContainer({.containerId = "C1", .nodeId = "N1", .placeCount = kPlaces});
    std::shared_ptr<RPCContainer> rpc = std::make_shared<RPCContainer>();
    std::shared_ptr<host::PlaceAndToolStub> last;
};

template <int32_t kTools>
void BM_GetToolDetailsOfTheLast(benchmark::State& state) {
    Magazine magazine(kTools);
    for (auto _ : state) benchmark::DoNotOptimize(magazine.rpc->GetToolDetails(magazine.last));
}

template <int32_t kRecords>
void BM_RegistryFill(benchmark::State& state) {
    const std::shared_ptr<ViewId> record = std::make_shared<ViewId>();
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= kRecords; ++i) keys.push_back("UnloadToFLR_" + std::to_string(i));
    for (auto _ : state) {
        ViewIdRegistry views;
        for (const std::string& key : keys) views.AddViewId(record, key);
        benchmark::DoNotOptimize(views.GetViewIdCount());
    }
}

// Places 1 to 1,998 taken: FindFreePlaceNo asks the host 1,999 times.
void BM_FindFreePlaceNo(benchmark::State& state) {
    Magazine magazine(kPlaces - 2);
    for (auto _ : state) benchmark::DoNotOptimize(magazine.rpc->FindFreePlaceNo());
}

void BM_PlaceCalls(benchmark::State& state) {
    Magazine magazine(kPlaces - 2);
    host::Container& container = *magazine.container;
    for (auto _ : state) {
        for (int32_t placeNo = 1; placeNo < kPlaces; ++placeNo) benchmark::DoNotOptimize(container.Place(placeNo));
    }
}

BENCHMARK_TEMPLATE(BM_GetToolDetailsOfTheLast, 20);
BENCHMARK_TEMPLATE(BM_GetToolDetailsOfTheLast, 2000);
BENCHMARK_TEMPLATE(BM_RegistryFill, 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RegistryFill, 30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFreePlaceNo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Every fill builds a fresh registry: large blocks stay in the heap, so
    // that the 30,000-record fill measures the registry, not the kernel
    // mapping and unmapping its memory on every iteration.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    bench::RunAndPrintRatios([](const bench::RatioReporter& reporter) {
        reporter.PrintRatio("GetToolDetails of the last of 2,000 tools / of 20", "BM_GetToolDetailsOfTheLast<2000>",
                            "BM_GetToolDetailsOfTheLast<20>", 2.0);
        reporter.PrintRatio("registry fill per record, 30,000 / 1,000", "BM_RegistryFill<30000>",
                            "BM_RegistryFill<1000>", 2.0, 30000, 1000);
        reporter.PrintRatio("FindFreePlaceNo over 1,998 taken places / its 1,999 Place calls", "BM_FindFreePlaceNo",
                            "BM_PlaceCalls", 2.0);
    });
    benchmark::Shutdown();
    return 0;
}
