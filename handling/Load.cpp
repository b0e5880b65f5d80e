// The load sequence: OnSearchFreeTarget names a free place, OnPrepareLoad
// acknowledges, and OnStartLoad writes the tool's data into the reserved
// (or a free) place and records the tool for its report to the host
// computer.
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "base/Text.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "handling/RPCHandlingWorker.h"
#include "handling/WorkerReports.h"
#include "placedata/ToolPaths.h"
#include "placedata/ViewId.h"

namespace kestwick {

using handling::AbsoluteText;
using handling::FailEvent;

namespace {

constexpr int32_t kModule = trace::kRPCHandlingWorker;

// A tool is reported to the host computer as "ToolId,DuploNo" between "|"
// separators, one value per line: an identifier holding "|" or a control
// character would name another tool there, and its report could never
// succeed.
void RequireReportableToolId(const xmldom::Node& toolData) {
    if (!text::IsToolIdField(ReadToolDocument(toolData).toolValues[1].value_or(""))) {
        ThrowError(err::kInvalidArgument, "Werkzeugkennung mit Trenn- oder Steuerzeichen");
    }
}

}  // namespace

void RPCHandlingWorker::pHandlingProxy_OnSearchFreeTarget() {
    if (Refused("pHandlingProxy_OnSearchFreeTarget")) return;
    try {
        const int32_t placeNo = Required(containerObj_).FindFreePlaceNo();
        Trace().Write(kModule, "RPCHandlingWorker.OnSearchFreeTarget() ContainerObj.FindFreePlaceNo = (" +
                                   std::to_string(placeNo) + ")");
        const auto proxy = pHandlingProxy;
        if (placeNo > 0) {
            Required(proxy).SetFreeTarget(MainContainer(), placeNo);
        } else {
            Required(proxy).SetFreeTarget(nullptr, 0);
            Trace().Write(kModule, "RPCHandlingWorker.OnSearchFreeTarget() FreeTarget: 0 (kein Leerplatz gefunden)");
        }
    } catch (...) {
        // The proxy is told 2 with an empty text, without the report number.
        (void)ReportCurrentFailure(kModule, 90, "RPCHandlingWorker.OnSearchFreeTarget() ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::pHandlingProxy_OnPrepareLoad() {
    if (Refused("pHandlingProxy_OnPrepareLoad")) return;
    try {
        Trace().Write(kModule, "RPCHandlingWorker.OnPrepareLoad()");
        Required(pHandlingProxy).PrepareLoadDone();
    } catch (...) {
        // The proxy is told 2 with an empty text, without the report number.
        (void)ReportCurrentFailure(kModule, 100, "RPCHandlingWorker.OnPrepareLoad() ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::pHandlingProxy_OnStartLoad(const xmldom::Node& ToolData) {
    if (Refused("pHandlingProxy_OnStartLoad")) return;
    // Once the stub holds the tool's data, any failure undoes the load: the
    // host is told it failed, and a tool without its record would never be
    // reported.
    std::shared_ptr<host::PlaceAndToolStub> filled;
    bool filledReservation = false;
    std::shared_ptr<ViewId> registered;
    try {
        Trace().Write(kModule, "RPCHandlingWorker.OnStartLoad: ToolData- > " + ToolData.xml());
        const auto proxy = pHandlingProxy;
        host::HandlingProxy& handling = Required(proxy);
        if (HandlingStarted) {
            // The tool of this handling is in its place already; a second
            // start would put it into a second one.
            FailEvent(handling, 115,
                      "RPCHandlingWorker.OnStartLoad() Beladen bereits gestartet, erneuter Start abgewiesen");
            return;
        }
        RequireReportableToolId(ToolData);
        const host::HandlingOptions& options = Required(handling.Options());
        if (options.ChangeDuploNo()) {
            // The caller's document itself carries the new duplo number.
            const xmldom::Node duploNo = ToolData.selectSingleNode("//TC_TP/TC_TP1");
            if (!duploNo) ThrowError(err::kMissingObject);
            duploNo.setNodeTypedValue(std::to_string(options.NewDuploNo()));
        }
        const auto targetContainer = Required(handling.Target()).Container();

        const int32_t placeNo = ReservedPlaceNo > 0 ? ReservedPlaceNo : Required(containerObj_).FindFreePlaceNo();
        if (placeNo <= 0) {
            handling.SetError(host::kHandlingErrorNoPlace, "");
            return;
        }
        handling.SetLoadTarget(targetContainer, placeNo);

        const auto main = MainContainer();
        auto stub = main->Place(placeNo);
        if (stub) {
            // Only a reservation stub is filled: this worker's own, or one no
            // live handling holds (left by an earlier run, or by a handling
            // that ended), which this load takes over as a new reservation
            // would. Another tool, or another live handling's reservation, is
            // never overwritten.
            if (!IsOwnReservation(stub)) {
                if (stub->ToolId() != kReservationToolId || Required(containerObj_).Reservations().IsLive(stub)) {
                    handling.SetError(host::kHandlingErrorNoPlace, "");
                    return;
                }
                HoldReservation(stub, placeNo);
            }
            filled = stub;
            filledReservation = true;
            if (const int32_t result = containerObj_->XML2PATS(stub, ToolData)) {
                // The proxy is told the failed step's own result instead.
                (void)ReportFailure(kModule, 111, "RPCHandlingWorker.OnStartLoad() XML to PATS ist fehlgeschlagen");
                // The mapping may have written the tool's identifier already.
                UndoLoad(stub, true, nullptr);
                handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
                return;
            }
        } else {
            stub = host::CurrentHostFactory().CreatePlaceAndToolStub();
            Required(stub);
            if (const int32_t result = containerObj_->XML2PATS(stub, ToolData)) {
                // The proxy is told the failed step's own result instead.
                (void)ReportFailure(kModule, 112, "RPCHandlingWorker.OnStartLoad() XML to PATS ist fehlgeschlagen");
                handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
                return;
            }
            if (const int32_t result = main->SetPlace(stub, placeNo)) {
                // The proxy is told the failed step's own result instead.
                (void)ReportFailure(kModule, 113, "RPCHandlingWorker.OnStartLoad() PATS to Garvo ist fehlgeschlagen");
                handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
                return;
            }
            filled = stub;
        }

        // The record holds the caller's document itself, not a copy.
        const auto record = std::make_shared<ViewId>();
        if (const int32_t result = record->Init(ViewId::kUnloadToFLR, stub, ToolData)) {
            // The proxy is told the failed step's own result instead.
            (void)ReportFailure(kModule, 114,
                                "RPCHandlingWorker.OnStartLoad() WZ in ViewId Eintragen ist fehlgeschlagen");
            UndoLoad(stub, filledReservation, nullptr);
            handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
            return;
        }
        // A key still taken (by a tool whose report has not run yet, also
        // when the host has moved that tool on) fails the load here.
        containerObj_->ViewIds().AddViewId(record, std::string(ViewId::kUnloadToFLR) + "_" + std::to_string(placeNo));
        registered = record;
        HandlingStarted = true;
        handling.StartLoadDone();
        // The reservation is the tool's stub now.
        if (filledReservation) {
            std::erase_if(reservations_, [&stub](const Reservation& reservation) { return reservation.stub == stub; });
            liveHold_.reset();
        }
    } catch (...) {
        // The proxy is told 2 with an empty text, without the report number.
        (void)ReportCurrentFailure(kModule, 110, "RPCHandlingWorker.OnStartLoad() ");
        if (filled) UndoLoad(filled, filledReservation, registered);
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::UndoLoad(const std::shared_ptr<host::PlaceAndToolStub>& stub, bool wasReservation,
                                 const std::shared_ptr<ViewId>& record) noexcept {
    // Each step is attempted on its own: the failure that led here has been
    // reported, and the host has been or will be told the load failed.
    bool undone = false;
    Attempt([&] {
        if (wasReservation) {
            stub->SetToolId(kReservationToolId);
            HoldReservation(stub, ReservedPlaceNo);
            undone = true;
        } else {
            undone = MainContainer()->DeletePlace(stub) == 0;
        }
    });
    if (undone) {
        HandlingStarted = false;
        if (record) Attempt([this, &record] { (void)Required(containerObj_).ViewIds().RemoveViewId(record); });
        return;
    }
    // The host keeps the tool in its place. Its record, once made, stays, so
    // that the tool is reported and taken out as any loaded tool; without
    // one, the report names the tool left behind.
    HandlingStarted = record != nullptr;
    if (record) return;
    Attempt([&stub] {
        (void)ReportFailure(kModule, 116,
                            "RPCHandlingWorker.OnStartLoad() Beladen nicht rückgängig zu machen: Werkzeug " +
                                stub->ToolId() + " Duplo " + std::to_string(stub->DuploNo()) + " bleibt in Platz " +
                                std::to_string(stub->PlaceNo()));
    });
}

}  // namespace kestwick
