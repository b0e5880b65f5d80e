// The container's transfers with the host computer: a requested tool's data
// arriving, the unload reports of loaded tools (function 27) and the reports
// of tools that left the magazine (function 21).
#include <algorithm>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/HostTimer.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "container/ReportRun.h"
#include "hostlink/WzFromFLR.h"
#include "hostlink/WzToFLR.h"
#include "placedata/ViewId.h"

namespace kestwick {

namespace {

constexpr int16_t kUnloadFunctionNo = 27;
constexpr int16_t kSFkt21FunctionNo = 21;

// A failure report of a transfer handler; the handlers have no result to
// carry its number.
void WriteError(int32_t code, const std::string& text) { (void)ReportFailure(trace::kRPCContainer, code, text); }

std::shared_ptr<host::PlaceAndToolStub> NewStub() {
    std::shared_ptr<host::PlaceAndToolStub> stub = host::CurrentHostFactory().CreatePlaceAndToolStub();
    Required(stub);
    return stub;
}

}  // namespace

void RPCContainer::WzFromFLR_Obj_Notify(int32_t& ERROR, xmldom::Document& xml_WzData) {
    try {
        TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.WzFromFLR_Obj_Notify()"; });
        if (ERROR != 0) {
            WriteError(55, "RPCContainer.WzFromFLR_Obj_Notify:  Fehler beim holen der Wz-Daten vom FLR");
        } else {
            const std::shared_ptr<host::PlaceAndToolStub> stub = NewStub();
            if (XML2PATS(stub, xml_WzData.documentElement()) != 0) {
                WriteError(
                    51, "RPCContainer.WzFromFLR_Obj_Notify: Schreiben der Wz-Daten in PlaceAndToolStub fehlgeschlagen");
            } else if (const int32_t placeNo = FindFreePlaceNo();
                       placeNo <= 0 || Required(MainContainerObj()).SetPlace(stub, placeNo) != 0) {
                // A full container places nothing: the host is never asked
                // for place 0.
                WriteError(52,
                           "RPCContainer.WzFromFLR_Obj_Notify: Anlegen eines neuen Platzes im Garvo fehlgeschlagen");
            } else {
                const auto record = std::make_shared<ViewId>();
                if (record->Init(requestedSelectionKey_ + "|" + std::to_string(stub->PlaceNo()), stub,
                                 xml_WzData.documentElement()) != 0) {
                    // The stub stays in its place without a record.
                    WriteError(53, "RPCContainer.WzFromFLR_Obj_Notify: Initialisieren von ViewId fehlgeschlagen");
                } else {
                    viewIds_.AddViewId(record, requestedSelectionKey_ + "|" + std::to_string(stub->PlaceNo()));
                }
            }
        }
    } catch (...) {
        // A notification has no result: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, 50, "RPCContainer.WzFromFLR_Obj_Notify: ");
    }
    // Every outcome ends the request, so that the next selection is fetched.
    FreeAndRelease(WzFromFLR_Obj, wzFromFLRConnection_);
    SettleTransferState(50, "RPCContainer.WzFromFLR_Obj_Notify: ");
}

void RPCContainer::EndToolDataRequest(const std::shared_ptr<WzFromFLR>& request) {
    // Only the request that ended is released: a handler that ran inside the
    // request's own start has released it already.
    if (request == WzFromFLR_Obj) FreeAndRelease(WzFromFLR_Obj, wzFromFLRConnection_);
    SettleTransferState(50, "RPCContainer.WzFromFLR_Obj_Notify: ");
}

void RPCContainer::SetTransferState() {
    const bool running = WzFromFLR_Obj || WzToFLR_Obj || !sfkt21Reports_.empty();
    Required(MainContainerObj()).SetState(running ? kStateTransfer : kStateReady);
    transferStateOwed_ = false;
}

void RPCContainer::SettleTransferState(int32_t code, const char* operation) noexcept {
    if (!MainContainerObj()) return;  // freed: the host's container is no longer this one's
    try {
        SetTransferState();
    } catch (...) {
        transferStateOwed_ = true;
        // A transfer's end has no caller to tell: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, code, operation);
    }
}

std::shared_ptr<ReportRun> RPCContainer::NewReport(void (RPCContainer::*handler)(ReportRun&, int32_t&)) {
    // The run is held by this container, so it reaches the container weakly.
    std::weak_ptr<RPCContainer> container = shared_from_this();
    return ReportRun::Create([container, handler](ReportRun& run, int32_t& ERROR) {
        if (const auto alive = container.lock()) ((*alive).*handler)(run, ERROR);
    });
}

bool RPCContainer::StartReport(ReportRun& run, const xmldom::Node& toolXml, int16_t functionNo,
                               host::PlaceAndToolStub& stub, int32_t failureCode, const char* failureText) {
    SetTransferState();
    // A report object whose Init failed could never end with Notify: its
    // start is refused.
    if (run.Report().Init(shared_from_this()) != 0) return false;
    if (run.Report().WzDataPoke(toolXml, functionNo, stub.ToolId(), stub.DuploNo()) == 0) return true;
    WriteError(failureCode, failureText);
    return false;
}

void RPCContainer::tmrUnloadToFLR_OnTimer() {
    int16_t position = 0;
    std::shared_ptr<ReportRun> run;
    try {
        host::HostTimer& timer = Required(tmrUnloadToFLR);
        if (transferStateOwed_) SettleTransferState(200, "RPCContainer.tmrUnloadToFLR: ");
        if (!timer.Enabled() || UnloadViewId) return;

        // One marked record per tick, in registry order from the walk's start,
        // wrapping around to position 1.
        const int16_t count = viewIds_.GetViewIdCount();
        const int16_t start = unloadWalkStart_ <= count ? unloadWalkStart_ : int16_t{1};
        for (int16_t step = 0; step < count && !UnloadViewId; ++step) {
            position = static_cast<int16_t>((start - 1 + step) % count + 1);
            UnloadViewId = viewIds_.GetViewIdObjektByIndex(position);
            if (UnloadViewId && UnloadViewId->ViewName() != ViewId::kUnloadToFLR) UnloadViewId.reset();
        }
        if (!UnloadViewId) return;

        run = NewReport(&RPCContainer::WzToFLR_Obj_Notify);
        WzToFLR_Obj = run;
        if (!StartUnloadReport(*run, UnloadViewId)) {
            EndUnloadReport();
            unloadWalkStart_ = static_cast<int16_t>(position + 1);
        }
        // The timer stays on while the report runs: the check of UnloadViewId
        // above keeps reports one at a time, and a timer that could not be
        // switched on again would leave every later load unreported.
    } catch (...) {
        // A timer tick has no result: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, 200, "RPCContainer.tmrUnloadToFLR: ");
        if (run && WzToFLR_Obj == run) {
            EndUnloadReport();
            unloadWalkStart_ = static_cast<int16_t>(position + 1);
        } else if (!run) {
            UnloadViewId.reset();
        }
    }
}

bool RPCContainer::StartUnloadReport(ReportRun& run, const std::shared_ptr<ViewId>& record) {
    const auto failuresOf = [this, &record] {
        std::erase_if(unloadFailures_, [](const auto& failed) { return failed.first.expired(); });
        return std::find_if(unloadFailures_.begin(), unloadFailures_.end(),
                            [&record](const auto& failed) { return failed.first.lock() == record; });
    };
    auto earlier = failuresOf();
    RepeatedReports reports(earlier == unloadFailures_.end() ? std::vector<WrittenReport>()
                                                             : std::move(earlier->second));
    const bool started = StartReport(run, record->ToolXml(), kUnloadFunctionNo, *record->ToolStub(), 201,
                                     "RPCContainer.tmrUnloadToFLR: Wz-Daten an FLR melden ist fehlgeschlagen");
    // Looked up again: the host may have called into the container meanwhile.
    const auto kept = failuresOf();
    if (started) {
        if (kept != unloadFailures_.end()) unloadFailures_.erase(kept);
    } else if (kept != unloadFailures_.end()) {
        kept->second = reports.Take();
    } else {
        unloadFailures_.emplace_back(record, reports.Take());
    }
    return started;
}

void RPCContainer::WzToFLR_Obj_Notify(ReportRun& run, int32_t& ERROR) {
    if (&run != WzToFLR_Obj.get()) return;  // a report this container no longer runs
    try {
        TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.WzToFLR_Obj_Notify()"; });
        const std::shared_ptr<ViewId> record = UnloadViewId;
        Required(record);
        // The stub is deleted only while it is still in this container, and
        // the very record reported goes, if it is still registered: a tool
        // unloaded meanwhile has taken its stub and record along, and a tool
        // loaded into the same place since has a record of its own. The
        // record goes first, so that a load the host makes from inside the
        // deletion finds the place's key free.
        const std::shared_ptr<host::PlaceAndToolStub> stub = record->ToolStub();
        host::Container& main = Required(MainContainerObj());
        const bool registered = viewIds_.RemoveViewId(record);
        try {
            if (main.Place(stub->PlaceNo()) == stub && main.DeletePlace(stub) != 0) {
                WriteError(212, "RPCContainer.WzToFLR_Obj_Notify: PlaceAndToolStube löschen ist fehlgeschlagen");
            }
        } catch (...) {
            // The tool may still be in its place: its record comes back, so
            // that a later tick reports it again.
            if (registered) {
                Attempt(
                    [&] { viewIds_.AddViewId(record, record->ViewName() + "_" + std::to_string(stub->PlaceNo())); });
            }
            throw;
        }
        // A failed report is not repeated: the tool is gone either way.
        if (ERROR != 0) WriteError(211, "RPCContainer.WzToFLR_Obj_Notify: Wz-Daten an FLR melden ist fehlgeschlagen");
    } catch (...) {
        // A notification has no result: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, 210, "RPCContainer.WzToFLR_Obj_Notify: ");
    }
    EndUnloadReport();
    unloadWalkStart_ = 1;
}

void RPCContainer::EndUnloadReport() {
    if (WzToFLR_Obj) WzToFLR_Obj->Free();
    WzToFLR_Obj.reset();
    UnloadViewId.reset();
    SettleTransferState(210, "RPCContainer.WzToFLR_Obj_Notify: ");
}

void RPCContainer::R_DATA_H_SFkt21(const xmldom::Node& toolElement) {
    std::shared_ptr<ReportRun> run;
    try {
        TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.R_DATA_H_SFkt21()"; });
        // The stub only gives the tool's identifier and duplo number; it never
        // goes into the host container, and a tool element lacking data still
        // reports with what it gives.
        const std::shared_ptr<host::PlaceAndToolStub> stub = NewStub();
        // A failed mapping has been reported; the tool goes out with what it
        // has.
        (void)XML2PATS(stub, toolElement);

        // Reports of this kind are not serialised: each runs to its own end.
        run = NewReport(&RPCContainer::WzToFLR_SFkt21_Obj_Notify);
        sfkt21Reports_.push_back(run);
        if (!StartReport(*run, toolElement, kSFkt21FunctionNo, *stub, 221,
                         "RPCContainer.R_DATA_H_SFkt21: Wz-Daten an FLR melden ist fehlgeschlagen")) {
            EndSFkt21Report(*run);
        }
    } catch (...) {
        // The report to the host computer has no result: the trace line is all.
        (void)ReportCurrentFailure(trace::kRPCContainer, 220, "RPCContainer.R_DATA_H_SFkt21: ");
        if (run) EndSFkt21Report(*run);
    }
}

void RPCContainer::WzToFLR_SFkt21_Obj_Notify(ReportRun& run, int32_t& ERROR) {
    // The report leaves the container and the State is settled whatever
    // follows. A failing trace line goes back to the report that raised the
    // event, which traces it. A report that failed (102) has been traced by
    // the report itself; one that timed out, waiting for the host computer
    // (101) or for its answer (103), left no trace there and is reported
    // here with its tool, whose data did not reach the host computer.
    const std::shared_ptr<ReportRun> ended = TakeSFkt21Report(run);
    if (!ended) return;  // a report this container no longer runs
    const auto settle = [&] {
        ended->Free();
        SettleTransferState(230, "RPCContainer.WzToFLR_SFkt21_Obj_Notify: ");
    };
    try {
        TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.WzToFLR_SFkt21_Obj_Notify()"; });
        if (ERROR == Exchange::kPollingTimeOut || ERROR == Exchange::kTimeOut) {
            const WzToFLR& report = ended->Report();
            WriteError(231, "RPCContainer.WzToFLR_SFkt21_Obj_Notify: Wz-Daten von Werkzeug " + report.ReportedToolId() +
                                " Duplo " + std::to_string(report.ReportedDuploNo()) +
                                " an FLR melden ist fehlgeschlagen (" + std::to_string(ERROR) + ")");
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

void RPCContainer::EndSFkt21Report(const ReportRun& run) {
    const std::shared_ptr<ReportRun> ended = TakeSFkt21Report(run);
    if (!ended) return;  // it ended inside its own start
    ended->Free();
    SettleTransferState(220, "RPCContainer.R_DATA_H_SFkt21: ");
}

std::shared_ptr<ReportRun> RPCContainer::TakeSFkt21Report(const ReportRun& run) {
    const auto kept = std::find_if(sfkt21Reports_.begin(), sfkt21Reports_.end(),
                                   [&run](const std::shared_ptr<ReportRun>& report) { return report.get() == &run; });
    if (kept == sfkt21Reports_.end()) return nullptr;
    std::shared_ptr<ReportRun> taken = std::move(*kept);
    sfkt21Reports_.erase(kept);
    return taken;
}

}  // namespace kestwick
