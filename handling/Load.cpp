// The load sequence: OnSearchFreeTarget names a free place, OnPrepareLoad
// acknowledges, and OnStartLoad writes the tool's data into the reserved
// (or a free) place and records the tool for its report to the host
// computer.
#include <memory>
#include <string>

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

using handling::AbsoluteText;
using handling::WriteReport;

namespace {
constexpr int32_t kModule = trace::kRPCHandlingWorker;
}  // namespace

void RPCHandlingWorker::pHandlingProxy_OnSearchFreeTarget() {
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
        ReportCurrentFailure(kModule, 90, "RPCHandlingWorker.OnSearchFreeTarget() ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::pHandlingProxy_OnPrepareLoad() {
    try {
        Trace().Write(kModule, "RPCHandlingWorker.OnPrepareLoad()");
        Required(pHandlingProxy).PrepareLoadDone();
    } catch (...) {
        ReportCurrentFailure(kModule, 100, "RPCHandlingWorker.OnPrepareLoad() ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::pHandlingProxy_OnStartLoad(const xmldom::Node& ToolData) {
    try {
        Trace().Write(kModule, "RPCHandlingWorker.OnStartLoad: ToolData- > " + ToolData.xml());
        const auto proxy = pHandlingProxy;
        host::HandlingProxy& handling = Required(proxy);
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
            // Only the reservation stub is filled; another tool in the place
            // is never overwritten.
            if (stub->ToolId() != kReservationToolId) {
                handling.SetError(host::kHandlingErrorNoPlace, "");
                return;
            }
            if (const int32_t result = containerObj_->XML2PATS(stub, ToolData)) {
                WriteReport(111, "RPCHandlingWorker.OnStartLoad() XML to PATS ist fehlgeschlagen");
                // The mapping may have written the tool's identifier already;
                // the stub stays marked as a reservation, so that releasing
                // the handling removes it.
                stub->SetToolId(kReservationToolId);
                handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
                return;
            }
        } else {
            stub = host::CurrentHostFactory().CreatePlaceAndToolStub();
            Required(stub);
            if (const int32_t result = containerObj_->XML2PATS(stub, ToolData)) {
                WriteReport(112, "RPCHandlingWorker.OnStartLoad() XML to PATS ist fehlgeschlagen");
                handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
                return;
            }
            if (const int32_t result = main->SetPlace(stub, placeNo)) {
                WriteReport(113, "RPCHandlingWorker.OnStartLoad() PATS to Garvo ist fehlgeschlagen");
                handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
                return;
            }
        }

        // The record holds the caller's document itself, not a copy.
        const auto record = std::make_shared<ViewId>();
        if (const int32_t result = record->Init(ViewId::kUnloadToFLR, stub, ToolData)) {
            WriteReport(114, "RPCHandlingWorker.OnStartLoad() WZ in ViewId Eintragen ist fehlgeschlagen");
            handling.SetError(host::kHandlingErrorFailed, AbsoluteText(result));
            return;
        }
        AddViewId(record, std::string(ViewId::kUnloadToFLR) + "_" + std::to_string(placeNo));
        HandlingStarted = true;
        handling.StartLoadDone();
    } catch (...) {
        ReportCurrentFailure(kModule, 110, "RPCHandlingWorker.OnStartLoad() ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

}  // namespace kestwick
