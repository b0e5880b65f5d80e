// A host thread running a shift as a real host does: the stand-in host with
// one or more magazines of the component (each its own host container), a
// container "OTHER" that loads come from and unloads go to, and the
// in-process host computer with a tool store. Every host action goes
// through the invariant checker, which checks after each one.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/TraceModules.h"
#include "container/RPCContainer.h"
#include "sim/flr/FlrLink.h"
#include "sim/flr/HostComputer.h"
#include "sim/host/SimHost.h"
#include "sim/support/TempFolder.h"
#include "tests/support/InvariantChecker.h"

namespace kestwick::test {

// The ASCII tool-data file of a tool with one cutting edge.
inline std::string ToolFileText(const std::string& toolId, int16_t duploNo) {
    return "%_N_" + toolId + "_TOA\nCHANDATA(1)\n$TC_TP1[1]=" + std::to_string(duploNo) + "\n$TC_TP2[1]=\"" + toolId +
           "\"\n$TC_TP3[1]=1\n$TC_TP4[1]=1\n$TC_TP5[1]=1\n$TC_TP6[1]=1\n$TC_TP7[1]=9\n$TC_TP8[1]=2\n$TC_TP9[1]=1\n"
           "$TC_DP1[1,1]=120\n$TC_DP3[1,1]=95.25\n$TC_MOP1[1,1]=5\n$TC_MOP2[1,1]=15.5\n$TC_MOP4[1,1]=420\nM30\n";
}

class ShiftScene {
public:
    // Time the host computer may take for an exchange, and a little more:
    // the longest an exchange can run before its time-out ends it.
    static constexpr int64_t kExchangeLimitMs = 70000;
    // More than one tick of the unload timer.
    static constexpr int64_t kTickMs = 600;

    struct Magazine {
        std::shared_ptr<sim::SimContainer> container;
        std::shared_ptr<RPCContainer> rpc;
        bool bound = false;
    };

    // The data-link controls of another host computer, and the pokes it took.
    struct Link {
        sim::SimFactory::LunetCreator creator;
        const std::vector<sim::HostComputer::Poked>* pokes = nullptr;
    };

    // With no link given, the in-process host computer.
    explicit ShiftScene(int magazineCount = 1, int32_t placeCount = 99, const Link* link = nullptr)
        : checker(host, link ? link->pokes : &computer->Pokes()) {
        if (link) {
            host.Factory().SetLunetCreator(link->creator);
        } else {
            sim::UseInProcessLink(host.Factory(), computer);
        }
        for (int m = 0; m < magazineCount; ++m) {
            Magazine& magazine = magazines.emplace_back();
            magazine.container = host.CreateContainer({.containerId = "C" + std::to_string(m + 1),
                                                       .nodeId = "N1",
                                                       .magazineNo = static_cast<int16_t>(m + 1),
                                                       .placeCount = placeCount});
        }
        for (int m = 0; m < magazineCount; ++m) Bind(m);
    }
    ~ShiftScene() {
        for (int m = 0; m < static_cast<int>(magazines.size()); ++m) Free(m);
    }
    ShiftScene(const ShiftScene&) = delete;
    ShiftScene& operator=(const ShiftScene&) = delete;

    sim::SimHost host;
    sim::TempFolder folder;
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(sim::HostComputerOptions{
        .toolFolder = folder.Path() + "/tools", .exchangeFolder = folder.Path() + "/exchange"});
    std::shared_ptr<sim::SimContainer> other =
        host.CreateContainer({.containerId = "OTHER", .nodeId = "N1", .magazineNo = 90, .placeCount = 99});
    std::vector<Magazine> magazines;
    InvariantChecker checker;

    // Creates the component's container and binds it to its host container;
    // the first selection after Init only sets the time, so one is sent.
    void Bind(int m) {
        Magazine& magazine = magazines[m];
        // The first container of a thread reports the base library that
        // the tests go without; only the failures of Init count.
        checker.Step("creation of " + Name(m), [&] { magazine.rpc = std::make_shared<RPCContainer>(); });
        const std::size_t errors = host.Trace().Errors().size();
        const std::size_t failedCalls = checker.FailedCalls();
        // A failed Init is told by its error reports, which the checker
        // reads, or by a report the trace service failed to write.
        checker.Step("Init of " + Name(m),
                     [&] { (void)magazine.rpc->ContainerObj_Init(magazine.container, host.NewConfiguration()); });
        magazine.bound = true;
        const bool initialised =
            host.Trace().Errors().size() == errors && !checker.FailedSince(failedCalls, "TraceService.WriteError");
        checker.Watch(magazine.container, magazine.rpc, initialised);
        checker.Step("first selection of " + Name(m), [&] { Notify(m, NewView("", 0)); });
    }
    void Free(int m) {
        Magazine& magazine = magazines[m];
        if (!magazine.bound) return;
        magazine.bound = false;
        checker.Unwatch(magazine.container);
        checker.Step("ContainerObj_Free of " + Name(m), [&] {
            // The workers the container kept end with it.
            for (const auto& proxy : std::vector(openLoads_)) {
                if (!proxy->Handler() && proxy->target->container == magazine.container) {
                    Close(proxy);
                    checker.Ended(proxy.get(), false);
                }
            }
            magazine.rpc->ContainerObj_Free();
        });
    }

    void StoreTool(const std::string& toolId, int16_t duploNo) const {
        computer->StoreTool(toolId, duploNo, ToolFileText(toolId, duploNo));
    }

    // The operator selects a tool the host computer keeps.
    // Only a selection that started a request fetches a tool: one refused
    // (a request of the magazine runs already) does not, and counting it
    // would let the checker take another copy of the tool for the one
    // requested. A request may report a failure and go on (a poll that
    // failed is tried again), so the request object tells, not the reports.
    void Select(int m, const std::string& toolId, int16_t duploNo) {
        const int32_t requests = InstanceCounter(Counted::WzFromFLR);
        checker.Step("selection of " + toolId + " in " + Name(m), [&] { Notify(m, NewView(toolId, duploNo)); });
        if (InstanceCounter(Counted::WzFromFLR) > requests) checker.Fetching(*magazines[m].container, toolId, duploNo);
    }

    // Runs the clock until no exchange runs (at most the longest an exchange
    // takes), then past the next unload tick.
    void Settle() {
        checker.Step("running the clock", [&] {
            host.Loop().RunUntil([&] { return !checker.ExchangeRuns(); }, kExchangeLimitMs);
            host.Loop().Advance(kTickMs);
        });
    }
    void Run(int64_t ms) {
        checker.Step("running the clock " + std::to_string(ms) + " ms", [&] { host.Loop().Advance(ms); });
    }

    // A load of a tool from OTHER into place placeNo (0: a free place).
    std::shared_ptr<sim::SimHandlingProxy> NewLoad(int m, int32_t placeNo, const std::string& toolId, int16_t duploNo) {
        auto proxy = NewHandling(false);
        proxy->source->container = other;
        proxy->source->placeNo = 1;
        proxy->target->container = magazines[m].container;
        proxy->target->placeNo = placeNo;
        proxy->tool->toolId = toolId;
        proxy->tool->duploNo = duploNo;
        proxy->tool->toolDataValid = true;
        HandOver(m, proxy);
        return proxy;
    }
    // An unload of the tool in place placeNo to OTHER.
    std::shared_ptr<sim::SimHandlingProxy> NewUnload(int m, int32_t placeNo) {
        auto proxy = NewHandling(true);
        const auto stub = magazines[m].container->StubAt(placeNo);
        proxy->source->container = magazines[m].container;
        proxy->source->placeNo = placeNo;
        proxy->target->container = other;
        proxy->target->placeNo = 1;
        proxy->tool->toolId = stub ? stub->HeldToolId() : "";
        proxy->tool->duploNo = stub ? stub->HeldDuploNo() : int16_t{0};
        HandOver(m, proxy);
        return proxy;
    }

    // The proxy's events as the host raises them.
    void Assign(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        Raise(proxy, "OnAssignePlaces", [&] {
            const std::size_t before = proxy->Calls().size();
            // A new assignment may load the tool again.
            std::erase(loaded_, proxy.get());
            proxy->RaiseAssignePlaces();
            CheckRefusals(proxy, before, "OnAssignePlaces");
        });
    }
    void Prepare(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        Raise(proxy, "OnPrepare", [&] { proxy->isUnload ? proxy->RaisePrepareUnload() : proxy->RaisePrepareLoad(); });
    }
    void StartLoad(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        const xmldom::Document tool = ToolDocument(proxy->tool->toolId, proxy->tool->duploNo);
        const auto target = std::dynamic_pointer_cast<sim::SimContainer>(proxy->target->container);
        Raise(proxy, "OnStartLoad", [&] {
            const std::size_t before = proxy->Calls().size();
            const std::size_t errorsBefore = host.Trace().Errors().size();
            // The stubs in the places before: a tool an earlier load of the
            // handling left is no tool of this one.
            std::map<int32_t, std::shared_ptr<sim::SimPlaceAndToolStub>> earlier;
            for (const int32_t placeNo : target ? target->TakenPlaces() : std::vector<int32_t>{})
                earlier[placeNo] = target->StubAt(placeNo);
            proxy->RaiseStartLoad(tool.documentElement());
            // A load whose StartLoadDone fails on the host's side is undone
            // like any other failed load: only an acknowledged one hands the
            // tool over, and the host hands over one tool per assignment.
            if (Answered(*proxy, before, "StartLoadDone")) {
                if (std::ranges::find(loaded_, proxy.get()) == loaded_.end()) {
                    loaded_.push_back(proxy.get());
                    checker.HandedOver(proxy->tool->toolId, proxy->tool->duploNo);
                }
            } else if (target) {
                // A load the host was told failed leaves nothing of its tool,
                // unless the host refused to take it out again: then the
                // tool's record stays to report it, or the report of the
                // refusal names the tool left behind, which is the host's.
                for (std::size_t i = before; i < proxy->Calls().size(); ++i) {
                    const sim::ProxyCall& call = proxy->Calls()[i];
                    const auto stub = call.name == "SetLoadTarget" ? target->StubAt(call.placeNo) : nullptr;
                    if (!stub || stub->HeldToolId() != proxy->tool->toolId || earlier[call.placeNo] == stub) continue;
                    if (checker.IsMarkedForReport(*stub)) continue;
                    if (LeftBehindReported(errorsBefore)) {
                        checker.HostPlaced(stub);
                        checker.HostKept(stub);
                        continue;
                    }
                    checker.Violate("OnStartLoad", "a load answered with an error left tool " + proxy->tool->toolId +
                                                       " in place " + std::to_string(call.placeNo));
                }
            }
            CheckRefusals(proxy, before, "OnStartLoad");
        });
    }
    void StartUnload(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        const auto source = std::dynamic_pointer_cast<sim::SimContainer>(proxy->source->container);
        const auto stub = source ? source->StubAt(proxy->source->placeNo) : nullptr;
        Raise(proxy, "OnStartUnload", [&] {
            const std::size_t before = proxy->Calls().size();
            proxy->RaiseStartUnload();
            for (std::size_t i = before; stub && i < proxy->Calls().size(); ++i) {
                if (proxy->Calls()[i].name == "StartUnloadDone") {
                    checker.CheckHandedData("OnStartUnload", *stub, proxy->Calls()[i].toolData);
                }
            }
        });
    }
    void CommitUnload(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        // The tool handed back is the one in the source place: an unload
        // made for a place that was empty then takes the tool loaded there
        // since, whatever tool its proxy names, and one whose place is
        // empty by now hands back nothing.
        const auto source = std::dynamic_pointer_cast<sim::SimContainer>(proxy->source->container);
        const auto stub = source ? source->StubAt(proxy->source->placeNo) : nullptr;
        const std::string toolId = stub ? stub->HeldToolId() : "";
        const int16_t duploNo = stub ? stub->HeldDuploNo() : int16_t{0};
        Raise(proxy, "OnCommitUnload", [&] {
            const std::size_t before = proxy->Calls().size();
            proxy->RaiseCommitUnload();
            if (!Answered(*proxy, before, "CommitUnloadDone")) return;
            // A stub the host kept earlier held none of the component's tools.
            if (!stub || !checker.IsHostKept(*stub)) checker.HandedBack(toolId, duploNo);
        });
    }
    // A release answered PlacesFreed ends the load; one refused leaves it
    // open, for the host to release again or drop.
    // The release of an unload that never started puts a tool the operator
    // took out of its source place back there, from its record: the tool is
    // in the component's care again, and no arrival of a request.
    void FreePlaces(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        const auto source = std::dynamic_pointer_cast<sim::SimContainer>(proxy->source->container);
        const bool sourceEmpty = proxy->isUnload && source && !source->StubAt(proxy->source->placeNo);
        Raise(proxy, "OnFreePlaces", [&] {
            const std::size_t before = proxy->Calls().size();
            proxy->RaiseFreePlaces();
            if (const auto restored = sourceEmpty ? source->StubAt(proxy->source->placeNo) : nullptr) {
                checker.HostPlaced(restored);
                checker.HandedOver(restored->HeldToolId(), restored->HeldDuploNo());
            }
            if (!Answered(*proxy, before, "PlacesFreed")) return;
            Close(proxy);
            checker.Ended(proxy.get(), true);
        });
    }
    // The host drops the handling, released or not: its worker ends. A
    // worker the proxy never took (its SetHandler failed) is kept by its
    // container until ContainerObj_Free, and so is its load.
    void Drop(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        checker.HandlingStep(proxy.get(), "dropping a handling", [&] {
            if (proxy->Handler()) {
                Close(proxy);
                checker.Ended(proxy.get(), false);
                proxy->DropHandler();
            }
        });
        std::erase(handlings_, proxy);
        std::erase(loaded_, proxy.get());
    }

    // Whether a load reported since that it could not take its tool out of
    // its place again.
    bool LeftBehindReported(std::size_t errorsBefore) const {
        const auto errors = host.Trace().Errors();
        return std::any_of(errors.begin() + static_cast<std::ptrdiff_t>(std::min(errorsBefore, errors.size())),
                           errors.end(), [](const sim::TraceEntry& entry) {
                               return entry.module == trace::kRPCHandlingWorker && entry.code == kLoadLeftBehind;
                           });
    }
    // The report of a failed load whose tool the host kept in its place.
    static constexpr int32_t kLoadLeftBehind = 116;

    // Whether the proxy's answers after the first ones hold one of that
    // name and no error.
    static bool Answered(const sim::SimHandlingProxy& proxy, std::size_t first, const std::string& name) {
        bool answered = false;
        for (std::size_t i = first; i < proxy.Calls().size(); ++i) {
            if (proxy.Calls()[i].name == "SetError") return false;
            answered = answered || proxy.Calls()[i].name == name;
        }
        return answered;
    }

    // A whole load and a whole unload, freed and dropped at the end.
    std::shared_ptr<sim::SimHandlingProxy> Load(int m, int32_t placeNo, const std::string& toolId, int16_t duploNo) {
        auto proxy = NewLoad(m, placeNo, toolId, duploNo);
        Assign(proxy);
        Prepare(proxy);
        StartLoad(proxy);
        FreePlaces(proxy);
        Drop(proxy);
        return proxy;
    }
    std::shared_ptr<sim::SimHandlingProxy> Unload(int m, int32_t placeNo) {
        auto proxy = NewUnload(m, placeNo);
        Assign(proxy);
        Prepare(proxy);
        StartUnload(proxy);
        CommitUnload(proxy);
        FreePlaces(proxy);
        Drop(proxy);
        return proxy;
    }

    // A place-data command on the tool in a place; a write hands back the
    // tool's own document with a changed value.
    // A document given is handed back in its place.
    std::shared_ptr<sim::SimPlaceDataProxy> PlaceData(int m, int32_t placeNo, int32_t command,
                                                      const xmldom::Node& document = {}) {
        auto proxy = host.NewPlaceDataProxy();
        proxy->toolStub = magazines[m].container->StubAt(placeNo);
        if (document) {
            proxy->toolData = document;
        } else if (command == host::PROXY_WRITE_DATA && proxy->toolStub) {
            const auto stub = magazines[m].container->StubAt(placeNo);
            xmldom::Document written = ToolDocument(stub->HeldToolId(), stub->HeldDuploNo());
            written.documentElement().selectSingleNode("//TC_TP7").setText("11");
            proxy->toolData = written.documentElement();
        }
        const std::string what =
            "place-data command " + std::to_string(command) + " on place " + std::to_string(placeNo) + " of " + Name(m);
        checker.Step(what + " handed over", [&] { Notify(m, proxy, host::PLACE_DATA); });
        checker.Step(what, [&] {
            // The record of the stub, which a write writes into.
            ViewId* record = nullptr;
            for (ViewId* candidate : checker.RegistryRecords()) {
                if (!record && proxy->toolStub && candidate->ToolStub() == proxy->toolStub) record = candidate;
            }
            const InvariantChecker::Values values =
                record ? InvariantChecker::StoredValues(record->ToolXml()) : InvariantChecker::Values{};
            const auto stored = checker.StoredData(*magazines[m].container);
            const std::size_t given = proxy->ToolDataGiven().size();
            proxy->RaiseNewCommand(command);
            const auto* stub = dynamic_cast<const sim::SimPlaceAndToolStub*>(proxy->toolStub.get());
            for (std::size_t i = given; stub && i < proxy->ToolDataGiven().size(); ++i)
                checker.CheckHandedData(what, *stub, proxy->ToolDataGiven()[i]);
            checker.CheckOthersUnchanged(what, proxy->toolStub.get(), stored);
            const bool written = !proxy->CommandResults().empty() && proxy->CommandResults().back() == 24;
            if (record && written && stored.contains(record)) {
                checker.CheckWrittenValues(what, values, record->ToolXml(), proxy->toolData);
            }
        });
        checker.Step(what + " dropped", [&] { proxy->DropHandler(); });
        return proxy;
    }

    // The tool document the reader makes of the tool's file (written out,
    // so that it is made without a file even when files fail).
    static xmldom::Document ToolDocument(const std::string& toolId, int16_t duploNo) {
        return xmldom::Document::parse(
            "<ToolList dataFormat=\"krn510a\"><Header>_N_" + toolId +
            "_TOA</Header><Other>CHANDATA(1)</Other>"
            "<DataElem Index=\"1\"><TC_TP><TC_TP1>" +
            std::to_string(duploNo) + "</TC_TP1><TC_TP2>" + toolId +
            "</TC_TP2><TC_TP3>1</TC_TP3><TC_TP4>1</TC_TP4><TC_TP5>1</TC_TP5><TC_TP6>1</TC_TP6><TC_TP7>9</TC_TP7>"
            "<TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP><DataElem Index=\"1\"><TC_DP><TC_DP1>120</TC_DP1>"
            "<TC_DP3>95.25</TC_DP3></TC_DP><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2>15.5</TC_MOP2><TC_MOP4>420</TC_MOP4>"
            "<Other>M30</Other></TC_MOP></DataElem></DataElem></ToolList>");
    }

    // The host ends the shift: frees and drops every handling, frees its
    // containers and drops them; then no instance of the component is left.
    void Finish() {
        for (const auto& proxy : std::vector(openLoads_)) FreePlaces(proxy);
        while (!handlings_.empty()) Drop(handlings_.back());
        for (int m = 0; m < static_cast<int>(magazines.size()); ++m) Free(m);
        for (Magazine& magazine : magazines) magazine.rpc.reset();
        checker.CheckReleased("the end of the shift");
    }

    std::string Name(int m) const { return "C" + std::to_string(m + 1); }

private:
    std::shared_ptr<sim::SimSelectionView> NewView(const std::string& toolId, int16_t duploNo) {
        auto view = host.NewSelectionView();
        view->viewId = "V1";
        view->contextId = "CTX";
        view->selection = host.NewToolSelection();
        view->selection->selectionTime = ++selectionTime_;
        view->selection->toolId = toolId;
        view->selection->duploNo = duploNo;
        view->selection->selectToolId = !toolId.empty();
        view->selection->selectDuploNo = !toolId.empty();
        return view;
    }
    void Notify(int m, const host::HostObjectPtr& object, int32_t code = host::SELECTION_UPDATE) {
        if (magazines[m].bound) magazines[m].rpc->ContainerObj_Notify(code, object);
    }

    std::shared_ptr<sim::SimHandlingProxy> NewHandling(bool isUnload) {
        auto proxy = host.NewHandlingProxy();
        proxy->isUnload = isUnload;
        handlings_.push_back(proxy);
        return proxy;
    }
    void HandOver(int m, const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        if (!proxy->isUnload) openLoads_.push_back(proxy);
        TellOpenLoads();
        checker.HandlingStep(proxy.get(), "handling handed to " + Name(m),
                             [&] { Notify(m, proxy, host::HANDLING_PROXY); });
    }
    void TellOpenLoads() {
        std::vector<const void*> open;
        for (const auto& load : openLoads_) open.push_back(load.get());
        checker.SetOpenLoads(std::move(open));
    }
    // Each 402 the proxy was told since its calls numbered first: the
    // place it names (the handling's target, or the load target given) is
    // taken.
    void CheckRefusals(const std::shared_ptr<sim::SimHandlingProxy>& proxy, std::size_t first,
                       const std::string& event) {
        const auto target = std::dynamic_pointer_cast<sim::SimContainer>(proxy->target->container);
        if (!target) return;
        // A load names its place with SetLoadTarget before it looks at it; a
        // 402 before that says that no free place was found.
        int32_t placeNo = event == "OnStartLoad" ? 0 : proxy->target->placeNo;
        for (std::size_t i = first; i < proxy->Calls().size(); ++i) {
            const sim::ProxyCall& call = proxy->Calls()[i];
            if (call.name == "SetLoadTarget") placeNo = call.placeNo;
            if (call.name == "SetError" && call.code == host::kHandlingErrorNoPlace && placeNo > 0) {
                checker.CheckRefusedPlace(event, proxy.get(), *target, placeNo);
            }
        }
    }
    // An event other than OnFreePlaces opens a freed load again: the host
    // may go on with it (its handler is still held).
    template <class Event>
    void Raise(const std::shared_ptr<sim::SimHandlingProxy>& proxy, const std::string& event, Event&& raise) {
        const bool held = std::ranges::find(handlings_, proxy) != handlings_.end();
        if (!proxy->isUnload && held && event != "OnFreePlaces" &&
            std::ranges::find(openLoads_, proxy) == openLoads_.end()) {
            openLoads_.push_back(proxy);
            TellOpenLoads();
        }
        checker.HandlingStep(proxy.get(), event + (proxy->isUnload ? " of an unload" : " of a load"), raise);
    }
    void Close(const std::shared_ptr<sim::SimHandlingProxy>& proxy) {
        std::erase(openLoads_, proxy);
        TellOpenLoads();
    }

    double selectionTime_ = 0;
    std::vector<std::shared_ptr<sim::SimHandlingProxy>> handlings_;
    std::vector<std::shared_ptr<sim::SimHandlingProxy>> openLoads_;
    // Loads that loaded their tool since their last assignment.
    std::vector<const sim::SimHandlingProxy*> loaded_;
};

}  // namespace kestwick::test
