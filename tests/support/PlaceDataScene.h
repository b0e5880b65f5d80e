// A container scene with one tool stored the way the container stores a
// tool it put into a place (its stub in the place, a registry record with
// its XML) and place-data proxies handed over as the host hands them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/ContainerObj.h>
#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "placedata/XML2PATS.h"
#include "tests/support/ContainerScene.h"
#include "tests/support/ErrorCodes.h"

namespace kestwick::test {

struct PlaceDataScene : ContainerScene {
    static constexpr int32_t kPlaceNo = 4;

    std::shared_ptr<RPCContainer> rpc = InitContainer();
    std::shared_ptr<sim::SimPlaceAndToolStub> stub = host.NewStub();
    xmldom::Element stored;

    // Fills the stub from the tool's XML, puts it into its place and records
    // the XML for that place.
    void StoreTool(const std::string& xml) {
        stored = xmldom::Document::parse(xml).documentElement();
        if (XML2PATS(stub, stored) != 0 || container->SetPlace(stub, kPlaceNo) != 0) {
            throw std::runtime_error("the tool cannot be stored");
        }
        auto record = std::make_shared<ViewId>();
        EXPECT_EQ(record->Init("Sel|" + std::to_string(kPlaceNo), stub, stored), 0);
        rpc->ViewIds().AddViewId(record, record->ViewName());
        host.Trace().Clear();
    }

    // A proxy for the stored tool's place, handed over with PLACE_DATA.
    std::shared_ptr<sim::SimPlaceDataProxy> HandOverProxy() {
        auto proxy = host.NewPlaceDataProxy();
        proxy->toolStub = stub;
        rpc->ContainerObj_Notify(host::PLACE_DATA, proxy);
        return proxy;
    }

    std::vector<sim::TraceEntry> WorkerErrors() const { return host.Trace().Errors(trace::kRPCPlaceDataWorker); }
    // Failure reports of the container, the worker and the registry.
    std::vector<sim::TraceEntry> PlaceDataErrors() const {
        std::vector<sim::TraceEntry> errors;
        for (const auto& entry : host.Trace().Errors()) {
            if (entry.module == trace::kRPCContainer || entry.module == trace::kRPCPlaceDataWorker ||
                entry.module == trace::kModGlobal) {
                errors.push_back(entry);
            }
        }
        return errors;
    }
};

}  // namespace kestwick::test
