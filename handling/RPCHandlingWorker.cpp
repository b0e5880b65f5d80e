#include "handling/RPCHandlingWorker.h"

#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "handling/WorkerReports.h"

namespace kestwick {

bool RPCHandlingWorker::Init(std::shared_ptr<ContainerServices> container, std::shared_ptr<host::HandlingProxy> proxy) {
    bool taken = false;
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.Init()");
        containerObj_ = std::move(container);
        pHandlingProxy = std::move(proxy);
        host::HandlingProxy& events = Required(pHandlingProxy);
        const auto self = shared_from_this();
        proxyConnections_.push_back(
            events.OnAssignePlaces.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnAssignePlaces));
        proxyConnections_.push_back(events.OnFreePlaces.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnFreePlaces));
        proxyConnections_.push_back(
            events.OnSearchFreeTarget.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnSearchFreeTarget));
        proxyConnections_.push_back(
            events.OnPrepareLoad.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnPrepareLoad));
        proxyConnections_.push_back(events.OnStartLoad.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnStartLoad));
        proxyConnections_.push_back(
            events.OnPrepareUnload.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnPrepareUnload));
        proxyConnections_.push_back(
            events.OnStartUnload.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnStartUnload));
        proxyConnections_.push_back(
            events.OnCommitUnload.Connect(self, &RPCHandlingWorker::pHandlingProxy_OnCommitUnload));
        events.SetHandler(self);
        taken = true;
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.Init() completed");
    } catch (...) {
        // Init has no result: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCHandlingWorker, 10, "RPCHandlingWorker.Init_Error: ");
    }
    return taken;
}

void RPCHandlingWorker::Free() {
    containerObj_.reset();
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker: Free");
    } catch (...) {
        // Free goes on whatever happens to the trace.
    }
}

std::shared_ptr<host::Container> RPCHandlingWorker::MainContainer() const {
    auto main = Required(containerObj_).MainContainerObj();
    Required(main);
    return main;
}

void RPCHandlingWorker::SetErrorQuietly(int32_t code, const std::string& text) noexcept {
    try {
        if (pHandlingProxy) pHandlingProxy->SetError(code, text);
    } catch (...) {
        // The event already failed and has been reported; the proxy must not
        // see an error raised back at it.
    }
}

void RPCHandlingWorker::FailEventQuietly(int32_t report) noexcept {
    try {
        SetErrorQuietly(host::kHandlingErrorFailed, handling::AbsoluteText(report));
    } catch (...) {
        // Not even the text could be made: the report stands alone.
    }
}

int32_t RPCHandlingWorker::PlaceReservingPATS(int16_t& placeNo) {
    try {
        TraceIfOn(trace::kRPCHandlingWorker, [] { return "RPCHandlingWorker.PlaceReservingPATS()"; });
        // A worker holds at most one reservation. A reservation that cannot
        // be deleted has been reported; the new one is made all the same.
        (void)PlaceReservingDelete();
        const auto main = MainContainer();
        if (main->Place(placeNo)) {
            Required(pHandlingProxy).SetError(host::kHandlingErrorNoPlace, "");
            return 0;
        }
        const auto stub = host::CurrentHostFactory().CreatePlaceAndToolStub();
        host::PlaceAndToolStub& reservation = Required(stub);
        // The reservation shows the host the tool that is on its way.
        const auto tool = [this]() -> host::HandlingTool& { return Required(Required(pHandlingProxy).Tool()); };
        reservation.SetToolId(kReservationToolId);
        reservation.SetDuploNo(tool().DuploNo());
        reservation.SetToolText(tool().ToolText());
        reservation.SetToolDataValid(tool().ToolDataValid());
        reservation.SetTcTp6(tool().TcTp6());
        reservation.SetTcTp3(tool().TcTp3());
        reservation.SetTcTp4(tool().TcTp4());
        reservation.SetTcTp5(tool().TcTp5());
        reservation.SetTcTp7(tool().TcTp7());
        reservation.SetTcDp1(tool().TcDp1());
        if (main->SetPlace(stub, placeNo) != 0) {
            return ReportFailure(
                trace::kRPCHandlingWorker, 31,
                "RPCHandlingWorker.PlaceReservingPATS: Error: Platzreservierung im Garvo fehlgeschlagen!");
        }
        ReservedPlaceNo = placeNo;
        reservationStub_ = stub;
        return 0;
    } catch (...) {
        const int32_t report =
            ReportCurrentFailure(trace::kRPCHandlingWorker, 30, "RPCHandlingWorker.PlaceReservingPATS() ");
        FailEventQuietly(report);
        return report;
    }
}

int32_t RPCHandlingWorker::PlaceReservingDelete() {
    try {
        // A failing trace service cannot be reported to, and must not keep
        // the reservation in its place.
        Attempt([this] {
            Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (" +
                                                         std::to_string(ReservedPlaceNo) + ")");
        });
        if (ReservedPlaceNo <= 0) return 0;
        const auto main = MainContainer();
        const auto stub = main->Place(ReservedPlaceNo);
        // Only this worker's own reservation stub is ever deleted: the tool
        // may have arrived in the place, or another tool or another
        // handling's reservation may be there.
        if (!IsOwnReservation(stub)) return 0;
        if (main->DeletePlace(stub) != 0) {
            // The caller learns 2; the report number is the trace's.
            (void)ReportFailure(trace::kRPCHandlingWorker, 41,
                                "RPCHandlingWorker.PlaceReservingDelete: Error: Löschen der Platzreservierung im "
                                "Garvo fehlgeschlagen!");
            return 2;
        }
        reservationStub_.reset();
        return 0;
    } catch (...) {
        // The caller learns 2; the report number is the trace's.
        (void)ReportCurrentFailure(trace::kRPCHandlingWorker, 40, "RPCHandlingWorker.PlaceReservingDelete() ");
        return 2;
    }
}

bool RPCHandlingWorker::IsOwnReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub) const {
    return stub && stub == reservationStub_ && stub->ToolId() == kReservationToolId;
}

}  // namespace kestwick
