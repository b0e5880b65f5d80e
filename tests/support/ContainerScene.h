// A host thread with the stand-in host, one host container and the
// component's containers created on it, for the container's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/TraceModules.h"
#include "container/RPCContainer.h"
#include "sim/host/SimHost.h"
#include "tests/support/FreshScene.h"

namespace kestwick::test {

struct ContainerScene {
    sim::SimHost host;
    std::shared_ptr<sim::SimContainer> container =
        host.CreateContainer({.containerId = "C1", .nodeId = "N1", .magazineNo = 1, .placeCount = 1999});

    std::shared_ptr<RPCContainer> NewContainer() { return std::make_shared<RPCContainer>(); }

    std::shared_ptr<RPCContainer> InitContainer() {
        auto rpc = NewContainer();
        EXPECT_EQ(rpc->ContainerObj_Init(container, host.NewConfiguration()), 0);
        return rpc;
    }

    std::vector<std::string> Lines(int32_t module = trace::kRPCContainer) const { return host.Trace().Lines(module); }
    // Failure reports of the container (the version line of a test program
    // also reports the missing base library).
    std::vector<sim::TraceEntry> Errors() const { return host.Trace().Errors(trace::kRPCContainer); }
};

}  // namespace kestwick::test
