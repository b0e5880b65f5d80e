// What a host and its operators do besides the orderly roads of a shift,
// all within what the host interface allows: an operator moves and removes
// tools at the host between any two steps without the component being
// asked, leaves a reservation stub of an earlier run in a place, and the
// host reacts inside its own calls (a load from inside DeletePlace, a
// selection from inside a State write). Each action tells the checker what
// the host did, so that its invariants stay true to the host's side.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "handling/RPCHandlingWorker.h"
#include "sim/host/Faults.h"
#include "tests/support/ShiftScene.h"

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
                        [&] { target->PutIn(source->TakeOut(fromPlace), toPlace); });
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

private:
    static bool IsTool(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) {
        return stub && !stub->HeldToolId().empty() && stub->HeldToolId() != RPCHandlingWorker::kReservationToolId;
    }

    ShiftScene& s_;
};

}  // namespace kestwick::test
