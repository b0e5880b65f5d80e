#include "apps/kestwick-demo/Scene.h"

#include <filesystem>
#include <iostream>

#include "apps/kestwick-demo/LinkCheck.h"
#include "sim/flr/FlrLink.h"
#include "sim/flr/SampleTools.h"

namespace kestwick::demo {

namespace {

namespace fs = std::filesystem;

// The component lies in lib/ beside the bin/ folder of this program.
std::string FindComponentLibrary() {
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "lib" / "libkestwick.so").string();
}

}  // namespace

Scene::Scene(const Options& options)
    : library_(FindComponentLibrary()),
      host_({.clock = options.realTime ? sim::EventLoop::Clock::Real : sim::EventLoop::Clock::Virtual,
             .registrationFolder = folder_.Path()}) {
    if (options.trace) host_.Trace().PrintTo(std::cerr);

    sim::SimFactory& factory = host_.Factory();
    if (options.link) {
        CheckLink(*options.link, options.token);
        sim::UseTcpLink(factory, {.server = *options.link, .token = options.token});
        hostComputerName_ = "flr-server at " + sim::FormatEndpoint(*options.link);
    } else {
        computer_ = std::make_shared<sim::HostComputer>(sim::HostComputerOptions{
            .toolFolder = folder_.Path() + "/flr-tools", .exchangeFolder = folder_.Path() + "/flr-exchange"});
        sim::StoreSampleTools(*computer_);
        sim::UseInProcessLink(factory, computer_);
        hostComputerName_ = "in-process";
    }
    factory.SetLunetCreator(Watched(factory.GetLunetCreator(), watch_));

    magazine_ =
        host_.CreateContainer({.containerId = "RPC-MAG-1", .nodeId = "NODE-1", .magazineNo = 1, .placeCount = 48});
    station_ =
        host_.CreateContainer({.containerId = "STATION-1", .nodeId = "NODE-1", .magazineNo = 2, .placeCount = 4});
}

Scene::~Scene() {
    // The shift normally frees the component itself; this is for a shift
    // cut short by a failure, which main has already reported.
    try {
        FreeComponent();
    } catch (...) {
    }
}

std::shared_ptr<host::ContainerObj> Scene::LoadComponent() {
    host_.Loader().RegisterServer(library_);
    registered_ = true;
    component_ = host_.CreateObject(kClassName);
    // Init gives 0 whatever happens; the demo reads its outcome from the trace.
    if (component_) (void)component_->ContainerObj_Init(magazine_, host_.NewConfiguration());
    return component_;
}

void Scene::FreeComponent() {
    if (component_) component_->ContainerObj_Free();
    component_.reset();
    if (registered_) host_.Loader().UnregisterServer(library_);
    registered_ = false;
}

}  // namespace kestwick::demo
