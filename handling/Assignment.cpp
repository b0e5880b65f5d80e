// Assignment and release of places: OnAssignePlaces checks the source of
// an unload and reserves the target place of a load; OnFreePlaces deletes
// the reservation and undoes what an assignment that never started left.
#include <limits>
#include <string>
#include <utility>

#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "handling/RPCHandlingWorker.h"
#include "handling/WorkerReports.h"
#include "placedata/ViewId.h"

namespace kestwick {

using handling::FailEvent;

namespace {

constexpr int32_t kModule = trace::kRPCHandlingWorker;

// ReservedPlaceNo is 16 bits wide; a place number beyond that is an
// overflow of the event.
int16_t ToPlaceNo16(int32_t placeNo) {
    if (placeNo < std::numeric_limits<int16_t>::min() || placeNo > std::numeric_limits<int16_t>::max()) {
        ThrowError(err::kOverflow);
    }
    return static_cast<int16_t>(placeNo);
}

std::string NodeIdOf(const host::Container& container) { return Required(container.Node()).NodeId(); }

// Node and container id of a handling place's container for the trace
// line; a place without container (or a container without node) shows
// empty ids, so that tracing never decides whether an event succeeds.
struct PlaceIds {
    std::string nodeId;
    std::string containerId;
};
PlaceIds IdsOf(const host::HandlingPlace& place) {
    const auto container = place.Container();
    if (!container) return {};
    const auto node = container->Node();
    std::string nodeId = node ? node->NodeId() : std::string();
    return {std::move(nodeId), container->ContainerId()};
}

// The whole handling in one line, read only when tracing is on. The values
// are read in the order the line shows them.
std::string HandlingLine(const host::HandlingProxy& proxy) {
    const host::HandlingPlace& source = Required(proxy.Source());
    const PlaceIds sourceIds = IdsOf(source);
    const int32_t sourcePlaceNo = source.PlaceNo();
    const host::HandlingTool& tool = Required(proxy.Tool());
    const std::string toolId = tool.ToolId();
    const std::string duploNo = std::to_string(tool.DuploNo());
    const host::HandlingPlace& target = Required(proxy.Target());
    const PlaceIds targetIds = IdsOf(target);
    const int32_t targetPlaceNo = target.PlaceNo();
    return "RPCHandlingWorker.OnAssignePlaces() Source.NodeId (" + sourceIds.nodeId + "), Source.ContainerId (" +
           sourceIds.containerId + "), Source.PlaceNo (" + std::to_string(sourcePlaceNo) + "), Source.ToolId (" +
           toolId + "), Source.DuploNo (" + duploNo + "), Target.NodeId (" + targetIds.nodeId +
           "), Target.ContainerId (" + targetIds.containerId + "), Target.PlaceNo (" + std::to_string(targetPlaceNo) +
           "), Target.ToolId (" + toolId + "), Target.DuploNo (" + duploNo + ")";
}

// Matches the records whose stub carries the tool.
auto IsRecordOfTool(std::string toolId, int16_t duploNo) {
    return [toolId = std::move(toolId), duploNo](ViewId& record) {
        const auto& recordStub = record.ToolStub();
        return recordStub->ToolId() == toolId && recordStub->DuploNo() == duploNo;
    };
}

}  // namespace

bool RPCHandlingWorker::TargetIsThisContainer(const host::HandlingProxy& proxy) const {
    const auto main = MainContainer();
    const auto target = Required(proxy.Target()).Container();
    return main->ContainerId() == Required(target).ContainerId() && NodeIdOf(*main) == NodeIdOf(*target);
}

void RPCHandlingWorker::pHandlingProxy_OnAssignePlaces() {
    if (Refused("pHandlingProxy_OnAssignePlaces")) return;
    try {
        TraceIfOn(kModule, [] { return "RPCHandlingWorker.pHandlingProxy_OnAssignePlaces()"; });
        HandlingStarted = false;
        const auto proxy = pHandlingProxy;
        host::HandlingProxy& handling = Required(proxy);
        TraceIfOn(kModule, [&] { return HandlingLine(handling); });
        if (handling.IsUnload()) {
            if (!CheckSourcePlace(handling)) return;
        } else if (TargetIsThisContainer(handling)) {
            if (!ReserveTargetPlace(handling)) return;
        }
        handling.PlacesAssigned();
    } catch (...) {
        FailEventQuietly(ReportCurrentFailure(kModule, 20, "RPCHandlingWorker.OnAssignePlaces: "));
    }
}

bool RPCHandlingWorker::CheckSourcePlace(host::HandlingProxy& handling) {
    const auto main = MainContainer();
    const host::HandlingPlace& source = Required(handling.Source());
    if (source.Container() != main) {
        FailEvent(
            handling, 21,
            "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() .Source.Container Is ContainerObj.MainContainerObj");
        return false;
    }
    const auto sourcePlace = main->Place(source.PlaceNo());
    if (!sourcePlace) {
        FailEvent(handling, 22, "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() SourcePlace Is Nothing");
        return false;
    }
    if (sourcePlace->IsEmptyPlace()) {
        // The proxy is told 403, which carries no report number.
        (void)ReportFailure(kModule, 23,
                            "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() SourcePlace.IsEmptyPlace() = True");
        handling.SetError(host::kHandlingErrorNoTool, "");
        return false;
    }
    const host::HandlingTool& tool = Required(handling.Tool());
    if (sourcePlace->ToolId() != tool.ToolId() || sourcePlace->DuploNo() != tool.DuploNo()) {
        FailEvent(handling, 24,
                  "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() (SourcePlace.ToolId <> .Tool.ToolId) Or "
                  "(SourcePlace.DuploNo <> .Tool.DuploNo)");
        return false;
    }
    return true;
}

bool RPCHandlingWorker::ReserveTargetPlace(host::HandlingProxy& handling) {
    const int32_t targetPlaceNo = Required(handling.Target()).PlaceNo();
    if (Required(handling.Options()).CheckTargetPlace() && targetPlaceNo > 0) {
        if (!MainContainer()->Place(targetPlaceNo)) {
            int16_t placeNo = ToPlaceNo16(targetPlaceNo);
            // Its failure has been reported and told to the proxy.
            (void)PlaceReservingPATS(placeNo);
        } else {
            handling.SetError(host::kHandlingErrorNoPlace, "");
        }
    }
    // PlaceReservingPATS below deletes only a reservation in the place it is
    // about to reserve: one this worker made elsewhere for an earlier
    // assignment goes first, so that it is not left behind (and its place
    // may be chosen again).
    // A failed deletion has been reported; the assignment goes on.
    if (ReservedPlaceNo > 0 && ReservedPlaceNo != targetPlaceNo) (void)PlaceReservingDelete();
    ReservedPlaceNo = ToPlaceNo16(targetPlaceNo <= 0 ? Required(containerObj_).FindFreePlaceNo() : targetPlaceNo);
    if (ReservedPlaceNo <= 0) {
        // No free place: nothing to reserve.
        handling.SetError(host::kHandlingErrorNoPlace, "");
        return true;
    }
    int16_t placeNo = ReservedPlaceNo;
    if (PlaceReservingPATS(placeNo) != 0) {
        FailEvent(handling, 25,
                  "VeskHandlinWorker.OnAssignePlaces(): Platzreservierung fehlgeschlagen. Platz -> " +
                      std::to_string(ReservedPlaceNo));
        return false;
    }
    return true;
}

void RPCHandlingWorker::pHandlingProxy_OnFreePlaces() {
    if (Refused("pHandlingProxy_OnFreePlaces")) return;
    try {
        // A failing trace service cannot be reported to, and must not keep
        // the reservation in its place.
        Attempt([] {
            Trace().Write(kModule, "RPCHandlingWorker.pHandlingProxy_OnFreePlaces() Reservierte Plätze freigeben");
        });
        // Every reservation of this worker goes here, the one of a load that
        // never started among them. A reservation still in its place is not
        // released: the host hears of it, and the worker tries again.
        if (const int32_t report = DeleteReservations()) {
            FailEventQuietly(report);
            return;
        }
        const auto proxy = pHandlingProxy;
        host::HandlingProxy& handling = Required(proxy);
        // A started unload is not undone.
        if (!HandlingStarted && handling.IsUnload()) RestoreSourcePlace(handling);
        handling.PlacesFreed();
    } catch (...) {
        // The text is fixed, whatever the failure was.
        FailEventQuietly(ReportCurrentFailureAs(kModule, 50, [](const Error&) {
            return std::string("RPCHandlingWorker.pHandlingProxy_OnFreePlaces() TargetPlace.IsEmptyPlace() = False");
        }));
    }
}

void RPCHandlingWorker::RestoreSourcePlace(const host::HandlingProxy& proxy) {
    ViewIdRegistry& views = Required(containerObj_).ViewIds();
    if (views.GetViewIdCount() == 0) return;
    const host::HandlingPlace& source = Required(proxy.Source());
    const auto sourceContainer = source.Container();
    const int32_t sourcePlaceNo = source.PlaceNo();
    const auto sourceStub = Required(sourceContainer).Place(sourcePlaceNo);

    if (sourceStub) {
        // Only the record of this very stub refills it: another copy of the
        // same tool has data of its own. A failed mapping has been reported.
        if (const auto record = RecordOfSourceStub(sourceStub)) {
            (void)containerObj_->XML2PATS(sourceStub, record->ToolXml());
        }
        return;
    }

    // The tool's stub has gone from the place: the first record of the
    // handling's tool whose stub has gone too puts it back, if the place is
    // one of this container. A record whose stub is still in its place is
    // another copy's, which stays where it is.
    const auto main = MainContainer();
    if (sourceContainer != main) return;
    const host::HandlingTool& tool = Required(proxy.Tool());
    const auto record =
        views.FindViewId([&main, isOfTool = IsRecordOfTool(tool.ToolId(), tool.DuploNo())](ViewId& candidate) {
            if (!isOfTool(candidate)) return false;
            const auto& candidateStub = candidate.ToolStub();
            return main->Place(candidateStub->PlaceNo()) != candidateStub;
        });
    if (!record) return;
    const auto stub = host::CurrentHostFactory().CreatePlaceAndToolStub();
    Required(stub);
    if (const int32_t result = containerObj_->XML2PATS(stub, record->ToolXml())) ThrowError(result);
    if (const int32_t result = main->SetPlace(stub, sourcePlaceNo)) ThrowError(result);
    // The record describes the tool's stub in the place again.
    record->SetToolStub(stub);
}

std::shared_ptr<ViewId> RPCHandlingWorker::RecordOfSourceStub(
    const std::shared_ptr<host::PlaceAndToolStub>& stub) const {
    const ViewIdRegistry& views = Required(containerObj_).ViewIds();
    if (auto own = views.FindViewId([&stub](ViewId& candidate) { return candidate.ToolStub() == stub; })) return own;
    return views.FindViewId(IsRecordOfTool(stub->ToolId(), stub->DuploNo()));
}

}  // namespace kestwick
