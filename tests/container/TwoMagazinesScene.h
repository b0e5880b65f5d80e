// A shift on one host thread as a host runs it: the transfer scene's
// container "C1" and a second container "C2" on the same node, each bound to
// a component container, an in-process host computer behind both, and
// handling proxies that move tools between them and a third container
// ("OUT") the way the host raises their events.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "placedata/ViewId.h"
#include "sim/host/SimHandlingProxy.h"
#include "tests/support/TransferScene.h"

namespace kestwick::test {

// The tool document of one tool with one cutting edge.
inline xmldom::Document ShiftTool(const std::string& toolId, int duploNo = 1, const std::string& tcTp3 = "4") {
    return xmldom::Document::parse(
        "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>" + std::to_string(duploNo) + "</TC_TP1><TC_TP2>" + toolId +
        "</TC_TP2><TC_TP3>" + tcTp3 +
        "</TC_TP3></TC_TP><DataElem Index=\"1\"><TC_DP><TC_DP1>120</TC_DP1></TC_DP></DataElem></DataElem>"
        "</ToolList>");
}

struct TwoMagazinesScene : TransferScene {
    std::shared_ptr<sim::SimContainer> container2 =
        host.CreateContainer({.containerId = "C2", .nodeId = "N1", .magazineNo = 2, .placeCount = 99});
    std::shared_ptr<RPCContainer> rpc2 = Bind(container2);
    std::shared_ptr<sim::SimContainer> outside =
        host.CreateContainer({.containerId = "OUT", .nodeId = "N1", .magazineNo = 9, .placeCount = 99});

    ~TwoMagazinesScene() { rpc2->ContainerObj_Free(); }
    TwoMagazinesScene() = default;
    TwoMagazinesScene(const TwoMagazinesScene&) = delete;
    TwoMagazinesScene& operator=(const TwoMagazinesScene&) = delete;

    std::shared_ptr<RPCContainer> Bind(const std::shared_ptr<sim::SimContainer>& hostContainer) {
        auto bound = NewContainer();
        EXPECT_EQ(bound->ContainerObj_Init(hostContainer, host.NewConfiguration()), 0);
        return bound;
    }

    // The component container bound to a host container of the scene.
    RPCContainer& ComponentOf(const std::shared_ptr<sim::SimContainer>& hostContainer) {
        return hostContainer == container ? *rpc : *rpc2;
    }

    // A tool that arrived from the host computer: its stub in the place and
    // its record in the registry of the place's container.
    std::shared_ptr<sim::SimPlaceAndToolStub> Arrived(const std::shared_ptr<sim::SimContainer>& in, int32_t placeNo,
                                                      const std::string& toolId) {
        const auto stub = host.NewStub();
        const xmldom::Document tool = ShiftTool(toolId);
        RPCContainer& component = ComponentOf(in);
        const std::string key = "CTX|V1|" + std::to_string(placeNo);
        auto record = std::make_shared<ViewId>();
        if (component.XML2PATS(stub, tool) != 0 || in->SetPlace(stub, placeNo) != 0 ||
            record->Init(key, stub, tool.documentElement()) != 0) {
            throw std::runtime_error("the tool cannot be placed");
        }
        component.ViewIds().AddViewId(record, key);
        return stub;
    }

    // A proxy handed to the component container of `to` (a load) or `from`
    // (an unload), for tool toolId/duploNo.
    std::shared_ptr<sim::SimHandlingProxy> Proxy(bool isUnload, const std::shared_ptr<sim::SimContainer>& from,
                                                 int32_t fromPlace, const std::shared_ptr<sim::SimContainer>& to,
                                                 int32_t toPlace, const std::string& toolId, int16_t duploNo = 1) {
        auto proxy = host.NewHandlingProxy();
        proxy->isUnload = isUnload;
        proxy->source->container = from;
        proxy->source->placeNo = fromPlace;
        proxy->target->container = to;
        proxy->target->placeNo = toPlace;
        proxy->tool->toolId = toolId;
        proxy->tool->duploNo = duploNo;
        ComponentOf(isUnload ? from : to).ContainerObj_Notify(host::HANDLING_PROXY, proxy);
        return proxy;
    }

    // A whole load of a tool from outside into a place of `to`.
    std::shared_ptr<sim::SimHandlingProxy> Load(const std::shared_ptr<sim::SimContainer>& to, int32_t placeNo,
                                                const std::string& toolId, int16_t duploNo = 1) {
        auto proxy = Proxy(false, outside, 1, to, placeNo, toolId, duploNo);
        proxy->RaiseAssignePlaces();
        proxy->RaisePrepareLoad();
        proxy->RaiseStartLoad(ShiftTool(toolId, duploNo).documentElement());
        return proxy;
    }

    // A whole unload of the tool in a place of `from` to place 1 outside.
    std::shared_ptr<sim::SimHandlingProxy> Unload(const std::shared_ptr<sim::SimContainer>& from, int32_t placeNo,
                                                  const std::string& toolId, int16_t duploNo = 1) {
        auto proxy = Proxy(true, from, placeNo, outside, 1, toolId, duploNo);
        proxy->RaiseAssignePlaces();
        proxy->RaisePrepareUnload();
        proxy->RaiseStartUnload();
        proxy->RaiseCommitUnload();
        return proxy;
    }

    // What the host computer took through "R_DATA_H", without the file:
    // "27|T1,1" for every report, in order.
    std::vector<std::string> Reported() const {
        std::vector<std::string> reports;
        for (const std::string& value : Poked("R_DATA_H")) {
            const std::size_t tool = value.find('|', 2);
            reports.push_back(value.substr(2, value.find('|', tool + 1) - 2));
        }
        return reports;
    }
};

}  // namespace kestwick::test
