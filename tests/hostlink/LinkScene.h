// The scene of the link's tests: a fresh host thread with the stand-in
// host's factory, a host computer with the sample tools behind the
// in-process link, an owner, and a listener that records every Notify.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/TraceModules.h"
#include "hostlink/WzFromFLR.h"
#include "hostlink/WzToFLR.h"
#include "sim/flr/FlrLink.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tests/support/FreshScene.h"
#include "tests/support/QuietOwner.h"

namespace kestwick::test {

// Records what Notify brought, with the loop time; Then runs inside the
// handler (to free and release the exchange there, say).
struct Notified {
    int32_t error = 0;
    std::string xml;  // the document's XML text (requests only)
    int64_t at = 0;
};

struct Listener {
    sim::EventLoop* loop = nullptr;
    std::vector<Notified> calls;
    std::function<void()> then;

    void FromFLR_Notify(int32_t& error, xmldom::Document& data) {
        calls.push_back({error, data.xml(), loop->Now()});
        if (then) then();
    }
    void ToFLR_Notify(int32_t& error) {
        calls.push_back({error, "", loop->Now()});
        if (then) then();
    }
};

struct LinkScene {
    sim::TempFolder folder;
    std::shared_ptr<sim::SimFactory> factory = std::make_shared<sim::SimFactory>();
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(
        sim::HostComputerOptions{folder.Path() + "/tools", folder.Path() + "/exchange", 1});
    std::shared_ptr<QuietOwner> owner = std::make_shared<QuietOwner>();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>(Listener{&*factory->Loop(), {}, {}});
    std::vector<Connection> connections;
    std::string client;  // the host computer's key of the scene's controls

    LinkScene() {
        host::InstallHostFactory(factory);
        sim::StoreSampleTools(*computer);
        client = sim::UseInProcessLink(*factory, computer);
    }
    ~LinkScene() { host::InstallHostFactory(nullptr); }
    LinkScene(const LinkScene&) = delete;
    LinkScene& operator=(const LinkScene&) = delete;

    sim::EventLoop& Loop() const { return *factory->Loop(); }
    sim::SimTraceService& Trace() const { return *factory->TraceService(); }
    sim::Faults& Faults() const { return *factory->Faults(); }
    sim::HostComputerFaults& FlrFaults() const { return computer->Faults(); }

    // A request object, initialised and listened to.
    std::shared_ptr<WzFromFLR> NewRequest() {
        auto request = WzFromFLR::Create();
        connections.push_back(request->Notify.Connect(listener, &Listener::FromFLR_Notify));
        // The tests of a failing Init read its report from the trace.
        (void)request->Init(owner);
        return request;
    }
    std::shared_ptr<WzToFLR> NewReport() {
        auto report = WzToFLR::Create();
        connections.push_back(report->Notify.Connect(listener, &Listener::ToFLR_Notify));
        // The tests of a failing Init read its report from the trace.
        (void)report->Init(owner);
        return report;
    }

    // Runs the virtual clock until the first Notify, at most a minute.
    bool RunUntilNotified() {
        return Loop().RunUntil([&] { return !listener->calls.empty(); }, 60000);
    }

    // The failure codes reported under a module, in order.
    std::vector<int32_t> ErrorCodes(int32_t module) const {
        std::vector<int32_t> codes;
        for (const auto& entry : Trace().Errors(module)) codes.push_back(entry.code);
        return codes;
    }
    // The values poked to an item.
    std::vector<std::string> Poked(const std::string& item) const {
        std::vector<std::string> values;
        for (const auto& poke : computer->Pokes()) {
            if (poke.item == item) values.push_back(poke.value);
        }
        return values;
    }
};

}  // namespace kestwick::test
