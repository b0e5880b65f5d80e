// A host thread with the stand-in host, one host container "C1" on node
// "N1", the component's container bound to it, and handling proxies handed
// to that container as the host hands them over. Helpers put tools into
// places and write tool documents; the checks read the host's places, the
// view registry and each proxy's record of answers.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "placedata/ViewId.h"
#include "sim/host/SimHost.h"
#include "tests/support/FreshScene.h"

namespace kestwick::sim {
// Trace entries in test failures read as the trace printer writes them.
inline void PrintTo(const TraceEntry& entry, std::ostream* out) { *out << SimTraceService::Format(entry); }
}  // namespace kestwick::sim

namespace kestwick::test {

inline constexpr const char* kReservation = RPCHandlingWorker::kReservationToolId;

// The tool document of one tool with one cutting edge.
inline xmldom::Document ToolDocument(const std::string& toolId, int duploNo, const std::string& tcTp3 = "4") {
    return xmldom::Document::parse(
        "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>" + std::to_string(duploNo) + "</TC_TP1><TC_TP2>" + toolId +
        "</TC_TP2><TC_TP3>" + tcTp3 +
        "</TC_TP3><TC_TP7>12</TC_TP7></TC_TP><DataElem Index=\"1\"><TC_DP><TC_DP1>120</TC_DP1></TC_DP>"
        "<TC_MOP><TC_MOP1>0.5</TC_MOP1><TC_MOP4>3000</TC_MOP4></TC_MOP></DataElem></DataElem></ToolList>");
}

struct HandlingScene {
    sim::SimHost host;
    std::shared_ptr<sim::SimContainer> container =
        host.CreateContainer({.containerId = "C1", .nodeId = "N1", .magazineNo = 1, .placeCount = 1999});
    std::shared_ptr<RPCContainer> rpc = BindContainer();

    std::shared_ptr<RPCContainer> BindContainer() {
        auto bound = std::make_shared<RPCContainer>();
        EXPECT_EQ(bound->ContainerObj_Init(container, host.NewConfiguration()), 0);
        return bound;
    }

    // A proxy for a load of tool "DRILL_8", duplo 1, from place 1 of another
    // container into place placeNo of the container, handed to the container.
    std::shared_ptr<sim::SimHandlingProxy> LoadProxy(int32_t placeNo) {
        auto proxy = host.NewHandlingProxy();
        proxy->isUnload = false;
        proxy->source->container = Other();
        proxy->source->placeNo = 1;
        proxy->target->container = container;
        proxy->target->placeNo = placeNo;
        proxy->tool->toolId = "DRILL_8";
        proxy->tool->duploNo = 1;
        proxy->tool->toolText = "Bohrer 8";
        proxy->tool->toolDataValid = true;
        proxy->tool->tcDp1 = 120;
        proxy->tool->tcTp3 = 4;
        proxy->tool->tcTp4 = 5;
        proxy->tool->tcTp5 = 6;
        proxy->tool->tcTp6 = 7;
        proxy->tool->tcTp7 = 12;
        HandOver(proxy);
        return proxy;
    }

    // A proxy for an unload of tool toolId/duploNo from place placeNo of the
    // container into place 1 of another container.
    std::shared_ptr<sim::SimHandlingProxy> UnloadProxy(int32_t placeNo, const std::string& toolId = "DRILL_8",
                                                       int16_t duploNo = 1) {
        auto proxy = host.NewHandlingProxy();
        proxy->isUnload = true;
        proxy->source->container = container;
        proxy->source->placeNo = placeNo;
        proxy->target->container = Other();
        proxy->target->placeNo = 1;
        proxy->tool->toolId = toolId;
        proxy->tool->duploNo = duploNo;
        HandOver(proxy);
        return proxy;
    }

    ViewIdRegistry& Views() { return rpc->ViewIds(); }

    void HandOver(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        rpc->ContainerObj_Notify(host::HANDLING_PROXY, proxy);
    }

    // Another container of the host.
    std::shared_ptr<sim::SimContainer> Other() {
        if (!other)
            other = host.CreateContainer({.containerId = "C2", .nodeId = "N1", .magazineNo = 2, .placeCount = 99});
        return other;
    }

    // A tool's stub put into a place by the test, without its data.
    std::shared_ptr<sim::SimPlaceAndToolStub> PutTool(int32_t placeNo, const std::string& toolId, int16_t duploNo = 1) {
        auto stub = host.NewStub();
        stub->SetToolId(toolId);
        stub->SetDuploNo(duploNo);
        container->SetPlace(stub, placeNo);
        return stub;
    }

    // A tool the container received from the host computer: its stub in the
    // place and its record in the registry under the given key.
    std::shared_ptr<sim::SimPlaceAndToolStub> PutRecordedTool(int32_t placeNo, const std::string& toolId,
                                                              int16_t duploNo, const std::string& key) {
        auto stub = PutTool(placeNo, toolId, duploNo);
        auto record = std::make_shared<ViewId>();
        EXPECT_EQ(record->Init(key, stub, ToolDocument(toolId, duploNo).documentElement()), 0);
        Views().AddViewId(record, key);
        return stub;
    }

    std::shared_ptr<sim::SimPlaceAndToolStub> StubAt(int32_t placeNo) const { return container->StubAt(placeNo); }
    std::string ToolIdAt(int32_t placeNo) const {
        const auto stub = StubAt(placeNo);
        return stub ? stub->ToolId() : std::string("<free>");
    }
    // Places that hold a reservation stub.
    std::vector<int32_t> Reservations() const {
        std::vector<int32_t> places;
        for (const int32_t placeNo : container->TakenPlaces()) {
            if (ToolIdAt(placeNo) == kReservation) places.push_back(placeNo);
        }
        return places;
    }

    std::vector<std::string> Lines() const { return host.Trace().Lines(trace::kRPCHandlingWorker); }
    std::vector<sim::TraceEntry> Reports() const { return host.Trace().Errors(trace::kRPCHandlingWorker); }
    std::vector<int32_t> ReportCodes() const {
        std::vector<int32_t> codes;
        for (const auto& entry : Reports()) codes.push_back(entry.code);
        return codes;
    }

    std::shared_ptr<sim::SimContainer> other;
};

}  // namespace kestwick::test
