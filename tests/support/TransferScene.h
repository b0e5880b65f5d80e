// A container scene with an in-process host computer behind the stand-in
// host's data-link controls, its tool store holding the sample tools, for
// the tests of the transfers with the host computer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/ContainerObj.h>
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "sim/flr/FlrLink.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/support/TempFolder.h"
#include "tests/support/ContainerScene.h"
#include "tests/support/FreshScene.h"

namespace kestwick::test {

struct TransferScene : ContainerScene {
    sim::TempFolder folder;
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(sim::HostComputerOptions{
        .toolFolder = folder.Path() + "/tools", .exchangeFolder = folder.Path() + "/exchange"});
    std::shared_ptr<RPCContainer> rpc;

    TransferScene() {
        sim::StoreSampleTools(*computer);
        sim::UseInProcessLink(host.Factory(), computer);
        rpc = InitContainer();
    }
    // The container's link objects and timer go before the host does.
    ~TransferScene() { rpc->ContainerObj_Free(); }
    TransferScene(const TransferScene&) = delete;
    TransferScene& operator=(const TransferScene&) = delete;

    // The operator selects a tool at a time; the view is handed to the
    // container (the scene's, or the one given) with SELECTION_UPDATE.
    void Select(double time, const std::string& toolId, int32_t duploNo, bool selectToolId = true,
                bool selectDuploNo = true) {
        SelectIn(*rpc, time, toolId, duploNo, selectToolId, selectDuploNo);
    }
    void SelectIn(RPCContainer& in, double time, const std::string& toolId, int32_t duploNo, bool selectToolId = true,
                  bool selectDuploNo = true) {
        auto view = host.NewSelectionView();
        view->viewId = "V1";
        view->contextId = "CTX";
        view->selection = host.NewToolSelection();
        view->selection->selectionTime = time;
        view->selection->toolId = toolId;
        view->selection->duploNo = duploNo;
        view->selection->selectToolId = selectToolId;
        view->selection->selectDuploNo = selectDuploNo;
        in.ContainerObj_Notify(host::SELECTION_UPDATE, view);
    }

    // The values the host computer took for an item, in order.
    std::vector<std::string> Poked(const std::string& item) const {
        std::vector<std::string> values;
        for (const auto& poke : computer->Pokes()) {
            if (poke.item == item) values.push_back(poke.value);
        }
        return values;
    }

    void Run(int64_t ms) { host.Loop().RunFor(ms); }

    ViewIdRegistry& Views() { return rpc->ViewIds(); }
};

}  // namespace kestwick::test
