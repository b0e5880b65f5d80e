// What a host and its operators do besides the orderly roads of a shift,
// all within what the host interface allows: an operator moves and removes
// tools at the host between any two steps without the component being
// asked, leaves a reservation stub of an earlier run in a place, and the
// host reacts inside its own calls (a load from inside DeletePlace, a
// selection from inside a State write, timer events inside a data-link
// call), and raises events on a thread of its pool. Each action tells the
// checker what the host did, so that its invariants stay true to the host's
// side.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "handling/RPCHandlingWorker.h"
#include "sim/host/Faults.h"
#include "tests/support/ShiftScene.h"
#include "tests/support/SimHostThread.h"

namespace kestwick::test {

class AdversarialHost {
public:
    explicit AdversarialHost(ShiftScene& scene) : s_(scene) {}

    // The operator moves the tool in a place of a magazine into a free
    // place of a magazine (the same or another); nothing when the place
    // holds no tool or the other is taken.
    void MoveTool(int from, int32_t fromPlace, int to, int32_t toPlace) {
        const auto& source = s_.magazines[from].container;
        const auto& target = s_.magazines[to].container;
        const auto stub = source->StubAt(fromPlace);
        if (!IsTool(stub) || toPlace < 1 || toPlace > target->PlaceCount() || target->StubAt(toPlace)) return;
        s_.checker.Step("the operator moves " + stub->HeldToolId() + " from place " + std::to_string(fromPlace) +
                            " of " + s_.Name(from) + " to place " + std::to_string(toPlace) + " of " + s_.Name(to),
                        [&] {
                            target->PutIn(source->TakeOut(fromPlace), toPlace);
                            if (source != target) s_.checker.HostMovedAway(stub);
                        });
    }
    // The operator takes the tool out of a place of a magazine and away.
    void RemoveTool(int m, int32_t placeNo) {
        const auto stub = s_.magazines[m].container->StubAt(placeNo);
        if (!IsTool(stub)) return;
        s_.checker.Step("the operator removes " + stub->HeldToolId() + " from place " + std::to_string(placeNo) +
                            " of " + s_.Name(m),
                        [&] {
                            s_.magazines[m].container->TakeOut(placeNo);
                            s_.checker.HostRemoved(stub);
                        });
    }
    // A reservation stub an earlier run left in a free place.
    void LeaveReservation(int m, int32_t placeNo) {
        const auto& container = s_.magazines[m].container;
        if (placeNo < 1 || placeNo > container->PlaceCount() || container->StubAt(placeNo)) return;
        s_.checker.Step("a reservation of an earlier run in place " + std::to_string(placeNo) + " of " + s_.Name(m),
                        [&] {
                            // Made by the host on faults of its own: no call of
                            // the component's roads fails for it.
                            auto stub = std::make_shared<sim::SimPlaceAndToolStub>();
                            stub->SetToolId(RPCHandlingWorker::kReservationToolId);
                            container->PutIn(stub, placeNo);
                            s_.checker.HostPlaced(stub);
                        });
    }

    // The host runs a whole load inside the n-th DeletePlace from now (of
    // any container), and a selection inside the n-th State write. The
    // reaction holds the scene, not this object.
    void LoadInsideDeletePlace(int64_t n, int m, int32_t placeNo, std::string toolId) {
        s_.host.Faults().React(
            "Container.DeletePlace", [&scene = s_, m, placeNo, toolId] { scene.Load(m, placeNo, toolId, 1); },
            sim::FaultWhen::OnCall(n));
    }
    void SelectInsideSetState(int64_t n, int m, std::string toolId) {
        s_.host.Faults().React(
            "Container.State.put", [&scene = s_, m, toolId] { scene.Select(m, toolId, 1); }, sim::FaultWhen::OnCall(n));
    }

    // The host runs its event loop inside the n-th poke of a data-link
    // control from now, and every timer that is on fires in it as
    // if its time had come: the exchanges' polling and time-out timers (the
    // running exchange's own among them) and the unload timers.
    void TimersInsideLinkCall(int64_t n) {
        s_.host.Faults().React(
            "lunet.Action.put",
            [&scene = s_] {
                scene.checker.Step("timer events inside a data-link call", [&] {
                    for (const auto& timer : scene.host.Loop().Timers()) {
                        if (timer->IsEnabled()) timer->OnTimer.Raise();
                    }
                });
            },
            sim::FaultWhen::OnCall(n));
    }

    // The operator moves the tool of a place elsewhere (or removes it), and
    // the host then works on both places: place-data commands on each, and
    // an unload of each.
    void MoveThenUse(int from, int32_t fromPlace, int to, int32_t toPlace, bool remove, int32_t command) {
        if (remove) {
            RemoveTool(from, fromPlace);
        } else {
            MoveTool(from, fromPlace, to, toPlace);
        }
        s_.PlaceData(from, fromPlace, command);
        s_.PlaceData(to, toPlace, command);
        s_.Unload(to, toPlace);
        s_.Unload(from, fromPlace);
    }

    // A call a host pool thread makes (the host's factory installed there):
    // it touches nothing of the component, is traced nowhere on the
    // container's thread and is reported on its own thread; a handling
    // event is answered SetError 2, a place-data command its failure result.
    enum class Foreign { Selection, HandlingEvent, PlaceDataCommand };
    void FromAnotherThread(int m, Foreign kind, const std::shared_ptr<sim::SimHandlingProxy>& proxy, int32_t placeNo) {
        if (!s_.magazines[m].bound || (kind == Foreign::HandlingEvent && (!proxy || !proxy->Handler()))) return;
        // A fault armed for a call would fail it on the pool thread and be
        // reported there, where the checker does not look: the host's
        // faults and reactions end first.
        s_.host.Faults().ClearAll();
        const auto& rpc = s_.magazines[m].rpc;
        const auto placeData = s_.host.NewPlaceDataProxy();
        if (kind == Foreign::PlaceDataCommand) {
            placeData->toolStub = s_.magazines[m].container->StubAt(placeNo);
            s_.checker.Step("place-data command handed to " + s_.Name(m),
                            [&] { rpc->ContainerObj_Notify(host::PLACE_DATA, placeData); });
        }
        const auto view = s_.host.NewSelectionView();
        view->selection = s_.host.NewToolSelection();
        view->selection->selectionTime = 1e9;
        const std::size_t proxyCalls = proxy ? proxy->Calls().size() : 0;
        const std::size_t results = placeData->CommandResults().size();
        s_.checker.Step("a call from another thread on " + s_.Name(m), [&] {
            const auto before = Snapshot();
            const std::size_t entries = s_.host.Trace().Entries().size();
            const auto elsewhere = RunWithSimHost([&] {
                switch (kind) {
                case Foreign::Selection: rpc->ContainerObj_Notify(host::SELECTION_UPDATE, view); break;
                case Foreign::HandlingEvent: proxy->RaiseAssignePlaces(); break;
                case Foreign::PlaceDataCommand: placeData->RaiseNewCommand(host::PROXY_READ_DATA); break;
                }
            });
            const std::string what = "a call from another thread";
            if (Snapshot() != before) s_.checker.Violate(what, "changed the places or records of the magazines");
            if (s_.host.Trace().Entries().size() != entries)
                s_.checker.Violate(what, "was traced on the container's thread");
            if (elsewhere->Errors().empty()) s_.checker.Violate(what, "was not reported on its own thread");
            if (kind == Foreign::HandlingEvent &&
                (proxy->Calls().size() != proxyCalls + 1 || proxy->Calls().back().name != "SetError" ||
                 proxy->Calls().back().code != 2)) {
                s_.checker.Violate(what, "a handling event was not answered SetError 2 alone");
            }
            if (kind == Foreign::PlaceDataCommand && (placeData->CommandResults().size() != results + 1 ||
                                                      placeData->CommandResults().back() != host::kCommandFailed)) {
                s_.checker.Violate(what, "a place-data command was not answered its failure result");
            }
        });
        if (kind == Foreign::PlaceDataCommand)
            s_.checker.Step("place-data command dropped", [&] { placeData->DropHandler(); });
    }

private:
    // The stubs in the magazines' places with their tools, and the records
    // with their stubs.
    using Snapshotted = std::vector<std::tuple<const void*, std::string, int16_t, int32_t>>;
    Snapshotted Snapshot() const {
        Snapshotted snapshot;
        for (const auto& magazine : s_.magazines) {
            for (const int32_t placeNo : magazine.container->TakenPlaces()) {
                const auto stub = magazine.container->StubAt(placeNo);
                snapshot.emplace_back(stub.get(), stub->HeldToolId(), stub->HeldDuploNo(), placeNo);
            }
        }
        for (ViewId* record : s_.checker.RegistryRecords())
            snapshot.emplace_back(record->ToolStub().get(), record->ViewName(), int16_t{0}, 0);
        return snapshot;
    }

    static bool IsTool(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) {
        return stub && !stub->HeldToolId().empty() && stub->HeldToolId() != RPCHandlingWorker::kReservationToolId;
    }

    ShiftScene& s_;
};

}  // namespace kestwick::test
