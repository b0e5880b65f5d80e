#include "handling/RPCHandlingWorker.h"

#include <algorithm>

#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "handling/WorkerReports.h"

namespace kestwick {

namespace {

// A call on another thread than the container's, reported through that
// thread's own trace service; throws when the thread has none.
int32_t ReportForeignThread(const char* handler) {
    return ReportFailure(trace::kRPCHandlingWorker, 121,
                         std::string("RPCHandlingWorker.") + handler + ": Aufruf aus fremdem Thread abgewiesen");
}

}  // namespace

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

RPCHandlingWorker::~RPCHandlingWorker() { DeleteReservationsAtEnd(); }

void RPCHandlingWorker::Free() {
    if (!homeThread_.IsCurrent()) {
        Attempt([] { (void)ReportForeignThread("Free"); });
        return;
    }
    DeleteReservationsAtEnd();
    containerObj_.reset();
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker: Free");
    } catch (...) {
        // Free goes on whatever happens to the trace.
    }
}

bool RPCHandlingWorker::Refused(const char* handler) noexcept {
    try {
        if (homeThread_.IsCurrent()) {
            if (!containerObj_ || containerObj_->Initialised()) return false;
            FailEventQuietly(ReportFailure(
                trace::kRPCHandlingWorker, 120,
                std::string("RPCHandlingWorker.") + handler + ": Container nicht initialisiert, Ereignis abgewiesen"));
            return true;
        }
        // Nothing of the container is touched here.
        FailEventQuietly(ReportForeignThread(handler));
    } catch (...) {
        // No report could be written (a thread without factory): the proxy
        // still hears of the refusal.
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
    return true;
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
        // A worker holds at most one live reservation. One that cannot be
        // deleted has been reported and is tried again later; the new one is
        // made all the same.
        (void)PlaceReservingDelete();
        const auto main = MainContainer();
        if (const auto held = main->Place(placeNo)) {
            // This worker's own reservation, which it could not delete just
            // now, serves again as it stands.
            if (held->ToolId() == kReservationToolId && KeepsReservation(held)) {
                ReservedPlaceNo = placeNo;
                HoldReservation(held, placeNo);
                return 0;
            }
            // A tool, or a reservation another live handling holds, is a
            // taken place; a reservation nobody holds any more (left by an
            // earlier run, or by a handling that ended) is replaced.
            if (held->ToolId() != kReservationToolId || Required(containerObj_).Reservations().IsLive(held)) {
                Required(pHandlingProxy).SetError(host::kHandlingErrorNoPlace, "");
                return 0;
            }
            if (main->DeletePlace(held) != 0) {
                return ReportFailure(trace::kRPCHandlingWorker, 32,
                                     "RPCHandlingWorker.PlaceReservingPATS: Error: Löschen einer verwaisten "
                                     "Platzreservierung im Garvo fehlgeschlagen!");
            }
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
        HoldReservation(stub, placeNo);
        return 0;
    } catch (...) {
        const int32_t report =
            ReportCurrentFailure(trace::kRPCHandlingWorker, 30, "RPCHandlingWorker.PlaceReservingPATS() ");
        FailEventQuietly(report);
        return report;
    }
}

int32_t RPCHandlingWorker::PlaceReservingDelete() { return DeleteReservations() == 0 ? 0 : 2; }

int32_t RPCHandlingWorker::DeleteReservations() {
    try {
        // A failing trace service cannot be reported to, and must not keep
        // the reservation in its place.
        Attempt([this] {
            Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (" +
                                                         std::to_string(ReservedPlaceNo) + ")");
        });
        if (reservations_.empty()) {
            liveHold_.reset();
            return 0;
        }
        const auto main = MainContainer();
        int32_t report = 0;
        for (auto reservation = reservations_.begin(); reservation != reservations_.end();) {
            // Only this worker's own reservation stub is ever deleted: the
            // tool may have arrived in the place, or another tool or another
            // handling's reservation may be there.
            const auto stub = main->Place(reservation->placeNo);
            if (stub == reservation->stub && stub->ToolId() == kReservationToolId && main->DeletePlace(stub) != 0) {
                report = ReportFailure(trace::kRPCHandlingWorker, 41,
                                       "RPCHandlingWorker.PlaceReservingDelete: Error: Löschen der "
                                       "Platzreservierung im Garvo fehlgeschlagen!");
                ++reservation;  // kept, to be tried again
                continue;
            }
            reservation = reservations_.erase(reservation);
        }
        // Released: from here the place is another handling's to take. A
        // live reservation the host kept in its place stays live: the
        // release was refused, so the handling goes on with it.
        if (liveHold_ && !KeepsReservation(*liveHold_)) {
            liveHold_.reset();
        }
        return report;
    } catch (...) {
        return ReportCurrentFailure(trace::kRPCHandlingWorker, 40, "RPCHandlingWorker.PlaceReservingDelete() ");
    }
}

void RPCHandlingWorker::DeleteReservationsAtEnd() noexcept {
    // On another thread, or once the container has let go of its host
    // container, nothing of it may be touched: the stubs are left to the
    // next handling of their places.
    if (reservations_.empty() || !homeThread_.IsCurrent() || !containerObj_ || !containerObj_->MainContainerObj()) {
        return;
    }
    // Failures have been reported; the worker ends all the same.
    (void)DeleteReservations();
}

void RPCHandlingWorker::HoldReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub, int32_t placeNo) {
    if (!KeepsReservation(stub)) {
        reservations_.push_back({stub, placeNo});
    }
    liveHold_ = Required(containerObj_).Reservations().Enter(stub);
}

bool RPCHandlingWorker::KeepsReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub) const {
    return std::ranges::any_of(reservations_, [&stub](const Reservation& own) { return own.stub == stub; });
}

bool RPCHandlingWorker::IsOwnReservation(const std::shared_ptr<host::PlaceAndToolStub>& stub) const {
    return stub && liveHold_ && *liveHold_ == stub && stub->ToolId() == kReservationToolId;
}

}  // namespace kestwick
