#include "handling/RPCHandlingWorker.h"

#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "handling/WorkerReports.h"

namespace kestwick {

using handling::AbsoluteText;

void RPCHandlingWorker::Init(std::shared_ptr<ContainerServices> container, std::shared_ptr<host::HandlingProxy> proxy) {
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
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.Init() completed");
    } catch (...) {
        ReportCurrentFailure(trace::kRPCHandlingWorker, 10, "RPCHandlingWorker.Init_Error: ");
    }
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

int32_t RPCHandlingWorker::PlaceReservingPATS(int16_t& placeNo) {
    try {
        TraceIfOn(trace::kRPCHandlingWorker, [] { return "RPCHandlingWorker.PlaceReservingPATS()"; });
        // A worker holds at most one reservation.
        PlaceReservingDelete();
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
            return handling::WriteReport(
                31, "RPCHandlingWorker.PlaceReservingPATS: Error: Platzreservierung im Garvo fehlgeschlagen!");
        }
        ReservedPlaceNo = placeNo;
        return 0;
    } catch (...) {
        const int32_t report =
            ReportCurrentFailure(trace::kRPCHandlingWorker, 30, "RPCHandlingWorker.PlaceReservingPATS() ");
        SetErrorQuietly(host::kHandlingErrorFailed, AbsoluteText(report));
        return report;
    }
}

int32_t RPCHandlingWorker::PlaceReservingDelete() {
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (" +
                                                     std::to_string(ReservedPlaceNo) + ")");
        if (ReservedPlaceNo <= 0) return 0;
        const auto main = MainContainer();
        const auto stub = main->Place(ReservedPlaceNo);
        // Only a reservation stub is ever deleted: the tool may have arrived
        // in the place, or another tool may be there.
        if (!stub || stub->ToolId() != kReservationToolId) return 0;
        if (main->DeletePlace(stub) != 0) {
            handling::WriteReport(41,
                                  "RPCHandlingWorker.PlaceReservingDelete: Error: Löschen der Platzreservierung im "
                                  "Garvo fehlgeschlagen!");
            return 2;
        }
        return 0;
    } catch (...) {
        ReportCurrentFailure(trace::kRPCHandlingWorker, 40, "RPCHandlingWorker.PlaceReservingDelete() ");
        return 2;
    }
}

}  // namespace kestwick
