// The handling worker: serves one handling proxy of the host for the
// container that created it. It checks and reserves places, carries out
// loads and answers every event through the proxy; it never throws back.
//
// Who keeps whom alive: the proxy's handler reference (SetHandler) keeps the
// worker; the worker keeps the proxy, and its container until the worker
// dies (Free drops the container early). So a host that never drops the
// handler keeps the container alive too, also after ContainerObj_Free. A
// host ends a worker by handing the proxy an empty handler; releasing only
// the proxy is not enough, as the worker holds it. The proxy's events are
// raised on the thread that created the container, as every call into it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Event.h>
#include <kestwick/host/HandlingProxy.h>
#include <kestwick/host/HostObject.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/ContainerServices.h"
#include "common/HomeThread.h"
#include "common/InstanceCounters.h"
#include "common/LiveReservations.h"

namespace kestwick {

class ViewId;

class RPCHandlingWorker : public host::HostObject, public std::enable_shared_from_this<RPCHandlingWorker> {
public:
    // ToolId that marks a reservation stub, compared exactly.
    static constexpr const char* kReservationToolId = "Dorvel_Reservation";

    RPCHandlingWorker() = default;
    ~RPCHandlingWorker() override;
    RPCHandlingWorker(const RPCHandlingWorker&) = delete;
    RPCHandlingWorker& operator=(const RPCHandlingWorker&) = delete;

    // Called by the container right after creating the worker (which must
    // be held by a shared_ptr): connects to the proxy's events and hands the
    // worker to the proxy with SetHandler. False when the proxy did not take
    // the worker: whoever keeps it alive then is the caller's to decide.
    bool Init(std::shared_ptr<ContainerServices> container, std::shared_ptr<host::HandlingProxy> proxy);
    // Deletes the worker's reservations still in place, then drops the
    // container reference; the proxy reference stays.
    void Free();

    // The owning container; nothing before Init and after Free.
    const std::shared_ptr<ContainerServices>& ContainerObj() const { return containerObj_; }

    // Puts a reservation stub into the place: 0 on success or when the place
    // is taken (the proxy is told 402), otherwise the report number. A
    // reservation stub there that no live handling holds is deleted and
    // replaced.
    [[nodiscard]] int32_t PlaceReservingPATS(int16_t& placeNo);
    // Releases the worker's reservation and deletes every reservation stub
    // it still has in its place: 0 on success or nothing to do, 2 on
    // failure (the stubs not deleted are tried again next time).
    [[nodiscard]] int32_t PlaceReservingDelete();

    // Assignment and release of places.
    void pHandlingProxy_OnAssignePlaces();
    void pHandlingProxy_OnFreePlaces();
    // The load sequence.
    void pHandlingProxy_OnSearchFreeTarget();
    void pHandlingProxy_OnPrepareLoad();
    void pHandlingProxy_OnStartLoad(const xmldom::Node& ToolData);
    // The unload sequence.
    void pHandlingProxy_OnPrepareUnload();
    void pHandlingProxy_OnStartUnload();
    void pHandlingProxy_OnCommitUnload();

private:
    // A reservation stub this worker put into a place and has not seen go.
    struct Reservation {
        std::shared_ptr<host::PlaceAndToolStub> stub;
        int32_t placeNo = 0;
    };

    // Whether the event must be refused: raised on another thread than the
    // container's, or to a container whose Init did not complete. A refusal
    // is reported (one line, naming the handler) and answered SetError 2.
    bool Refused(const char* handler) noexcept;
    // PlaceReservingDelete with the report number of the failure (0 when
    // every reservation went or none was left).
    int32_t DeleteReservations();
    // The worker's end: its reservations go, on the container's thread and
    // while the container has its host container; failures are reported.
    void DeleteReservationsAtEnd() noexcept;
    // Whether the stub is one of the reservation stubs this worker keeps.
    bool KeepsReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub) const;
    // The stub becomes the worker's live reservation in the place.
    void HoldReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub, int32_t placeNo);
    // Puts back what a load that failed after filling the stub left: the
    // record goes, the worker's reservation is marked again (its release
    // removes it), a stub placed by the load is taken out.
    void UndoLoad(const std::shared_ptr<host::PlaceAndToolStub>& stub, bool wasReservation,
                  const std::shared_ptr<ViewId>& record) noexcept;

    // The container's host container; failure 91 when there is none.
    std::shared_ptr<host::Container> MainContainer() const;
    // Whether the load's target container is this container (same
    // ContainerId and NodeId).
    bool TargetIsThisContainer(const host::HandlingProxy& proxy) const;
    // The two sides of an assignment. Each gives false when it has told the
    // proxy of a failure and the event ends there.
    bool CheckSourcePlace(host::HandlingProxy& handling);
    bool ReserveTargetPlace(host::HandlingProxy& handling);
    // OnFreePlaces of an unload that never started: the source place's stub
    // gets back the tool data the registry holds for it.
    void RestoreSourcePlace(const host::HandlingProxy& proxy);
    // The record of the tool in a source place: the one whose stub is the
    // place's stub, or else the first of the same tool (ToolId and
    // DuploNo); nothing when there is none. Two copies of one tool keep
    // their own records so.
    std::shared_ptr<ViewId> RecordOfSourceStub(const std::shared_ptr<host::PlaceAndToolStub>& stub) const;
    // Whether the place's stub is the live reservation this worker made;
    // another handling's reservation is a taken place like any tool.
    bool IsOwnReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub) const;
    // OnCommitUnload: the record of the unloaded tool, found before the
    // source stub is deleted (nothing when there is none), then given the
    // target magazine and place, reported with function 21 and removed
    // from the registry.
    std::shared_ptr<ViewId> FindUnloadedRecord(const std::shared_ptr<host::PlaceAndToolStub>& stub) const;
    void ReportUnloadedTool(const std::shared_ptr<ViewId>& record, int16_t magazineNo, int32_t targetPlaceNo);
    // Tells the proxy that the current event failed, from a failure trap:
    // a failing SetError there is ignored, as nothing may reach the proxy.
    void SetErrorQuietly(int32_t code, const std::string& text) noexcept;
    // The same for a reported failure: SetError(2, the report number's
    // absolute value).
    void FailEventQuietly(int32_t report) noexcept;

    // pHandlingProxy, HandlingStarted and ReservedPlaceNo are the system's
    // own names and keep its spelling; the others are the project's.
    InstanceCount<Counted::RPCHandlingWorker> instanceCount_;
    HomeThread homeThread_;
    std::shared_ptr<ContainerServices> containerObj_;
    std::shared_ptr<host::HandlingProxy> pHandlingProxy;
    std::vector<Connection> proxyConnections_;
    bool HandlingStarted = false;
    int16_t ReservedPlaceNo = 0;
    // The reservation stubs this worker put into places, until they are
    // deleted, filled with the tool's data or gone; the one liveHold_ holds
    // is live, the others wait to be deleted.
    std::vector<Reservation> reservations_;
    LiveReservations::Hold liveHold_;
};

}  // namespace kestwick
