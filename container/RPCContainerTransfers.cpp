// The container's transfers with the host computer: a requested tool's data
// arriving, the unload reports of loaded tools (function 27) and the reports
// of tools that left the magazine (function 21).
#include <string>

#include "base/Error.h"
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "host/Container.h"
#include "host/HostFactory.h"
#include "host/HostTimer.h"
#include "host/PlaceAndToolStub.h"
#include "hostlink/WzFromFLR.h"
#include "hostlink/WzToFLR.h"
#include "placedata/ViewId.h"

namespace kestwick {

namespace {

constexpr int16_t kUnloadFunctionNo = 27;
constexpr int16_t kSFkt21FunctionNo = 21;

void WriteError(int32_t code, const std::string& text) { Trace().WriteError(trace::kRPCContainer, code, text); }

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
            } else if (Required(MainContainerObj()).SetPlace(stub, FindFreePlaceNo()) != 0) {
                WriteError(52,
                           "RPCContainer.WzFromFLR_Obj_Notify: Anlegen eines neuen Platzes im Garvo fehlgeschlagen");
            } else {
                const auto record = std::make_shared<ViewId>();
                if (record->Init(SelectionKey + "|" + std::to_string(stub->PlaceNo()), stub,
                                 xml_WzData.documentElement()) != 0) {
                    // The stub stays in its place without a record.
                    WriteError(53, "RPCContainer.WzFromFLR_Obj_Notify: Initialisieren von ViewId fehlgeschlagen");
                } else {
                    AddViewId(record, SelectionKey + "|" + std::to_string(stub->PlaceNo()));
                }
            }
        }
    } catch (...) {
        ReportCurrentFailure(trace::kRPCContainer, 50, "RPCContainer.WzFromFLR_Obj_Notify: ");
    }
    // Every outcome ends the request, so that the next selection is fetched.
    EndToolDataRequest(WzFromFLR_Obj);
}

void RPCContainer::EndToolDataRequest(const std::shared_ptr<WzFromFLR>& request) {
    SetStateReady(50, "RPCContainer.WzFromFLR_Obj_Notify: ");
    // Only the request that ended is released: a handler that ran inside the
    // request's own start has released it already.
    if (request == WzFromFLR_Obj) FreeAndRelease(WzFromFLR_Obj, wzFromFLRConnection_);
}

void RPCContainer::tmrUnloadToFLR_OnTimer() {
    int16_t position = 0;
    std::shared_ptr<WzToFLR> report;
    try {
        host::HostTimer& timer = Required(tmrUnloadToFLR);
        if (stateReadyOwed_ && !WzFromFLR_Obj && !WzToFLR_Obj && !WzToFLR_SFkt21_Obj) {
            SetStateReady(200, "RPCContainer.tmrUnloadToFLR: ");
        }
        if (!timer.Enabled() || UnloadViewId) return;

        // One marked record per tick, in registry order from the walk's start,
        // wrapping around to position 1.
        const int16_t count = GetViewIdCount();
        const int16_t start = unloadWalkStart_ <= count ? unloadWalkStart_ : int16_t{1};
        for (int16_t step = 0; step < count && !UnloadViewId; ++step) {
            position = static_cast<int16_t>((start - 1 + step) % count + 1);
            UnloadViewId = GetViewIdObjektByIndex(position);
            if (UnloadViewId && UnloadViewId->ViewName() != ViewId::kUnloadToFLR) UnloadViewId.reset();
        }
        if (!UnloadViewId) return;

        report = WzToFLR::Create();
        WzToFLR_Obj = report;
        wzToFLRConnection_ = report->Notify.Connect(shared_from_this(), &RPCContainer::WzToFLR_Obj_Notify);
        Required(MainContainerObj()).SetState(kStateTransfer);

        // A report object whose Init failed could never end with Notify: its
        // start is refused and settled at once.
        bool started = report->Init(shared_from_this()) == 0;
        if (started) {
            const std::shared_ptr<host::PlaceAndToolStub> stub = UnloadViewId->ToolStub();
            started =
                report->WzDataPoke(UnloadViewId->ToolXml(), kUnloadFunctionNo, stub->ToolId(), stub->DuploNo()) == 0;
            if (!started) WriteError(201, "RPCContainer.tmrUnloadToFLR: Wz-Daten an FLR melden ist fehlgeschlagen");
        }
        // The timer stays on while the report runs: the check of UnloadViewId
        // above keeps reports one at a time, and a timer that could not be
        // switched on again would leave every later load unreported.
        if (!started) {
            EndUnloadReport();
            unloadWalkStart_ = static_cast<int16_t>(position + 1);
        }
    } catch (...) {
        ReportCurrentFailure(trace::kRPCContainer, 200, "RPCContainer.tmrUnloadToFLR: ");
        if (report && WzToFLR_Obj == report) {
            EndUnloadReport();
            unloadWalkStart_ = static_cast<int16_t>(position + 1);
        } else if (!report) {
            UnloadViewId.reset();
        }
    }
}

void RPCContainer::WzToFLR_Obj_Notify(int32_t& ERROR) {
    try {
        TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.WzToFLR_Obj_Notify()"; });
        ViewId& record = Required(UnloadViewId);
        const std::shared_ptr<host::PlaceAndToolStub> stub = record.ToolStub();
        if (Required(MainContainerObj()).DeletePlace(stub) != 0) {
            WriteError(212, "RPCContainer.WzToFLR_Obj_Notify: PlaceAndToolStube löschen ist fehlgeschlagen");
        }
        // The stub keeps the number of the place it was in.
        RemoveViewIdByKey(record.ViewName() + "_" + std::to_string(stub->PlaceNo()));
        // A failed report is not repeated: the tool is gone either way.
        if (ERROR != 0) WriteError(211, "RPCContainer.WzToFLR_Obj_Notify: Wz-Daten an FLR melden ist fehlgeschlagen");
    } catch (...) {
        ReportCurrentFailure(trace::kRPCContainer, 210, "RPCContainer.WzToFLR_Obj_Notify: ");
    }
    EndUnloadReport();
    unloadWalkStart_ = 1;
}

void RPCContainer::EndUnloadReport() {
    SetStateReady(210, "RPCContainer.WzToFLR_Obj_Notify: ");
    FreeAndRelease(WzToFLR_Obj, wzToFLRConnection_);
    UnloadViewId.reset();
}

void RPCContainer::R_DATA_H_SFkt21(const xmldom::Node& toolElement) {
    std::shared_ptr<WzToFLR> report;
    try {
        TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.R_DATA_H_SFkt21()"; });
        // The stub only gives the tool's identifier and duplo number; it never
        // goes into the host container, and a tool element lacking data still
        // reports with what it gives.
        const std::shared_ptr<host::PlaceAndToolStub> stub = NewStub();
        XML2PATS(stub, toolElement);

        // Reports of this kind are not serialised: an earlier one is released
        // without Free.
        report = WzToFLR::Create();
        WzToFLR_SFkt21_Obj = report;
        wzToFLRSFkt21Connection_ = report->Notify.Connect(shared_from_this(), &RPCContainer::WzToFLR_SFkt21_Obj_Notify);
        Required(MainContainerObj()).SetState(kStateTransfer);

        bool started = report->Init(shared_from_this()) == 0;
        if (started) {
            started = report->WzDataPoke(toolElement, kSFkt21FunctionNo, stub->ToolId(), stub->DuploNo()) == 0;
            if (!started) WriteError(221, "RPCContainer.R_DATA_H_SFkt21: Wz-Daten an FLR melden ist fehlgeschlagen");
        }
        if (!started) EndSFkt21Report(report);
    } catch (...) {
        ReportCurrentFailure(trace::kRPCContainer, 220, "RPCContainer.R_DATA_H_SFkt21: ");
        if (report) EndSFkt21Report(report);
    }
}

void RPCContainer::WzToFLR_SFkt21_Obj_Notify(int32_t&) {
    // A failure of these first steps goes back to the report that raised the
    // event, which traces it; a failed report is traced by the report itself.
    TraceIfOn(trace::kRPCContainer, [] { return "RPCContainer.WzToFLR_SFkt21_Obj_Notify()"; });
    SetStateReady(230, "RPCContainer.WzToFLR_SFkt21_Obj_Notify: ");
    FreeAndRelease(WzToFLR_SFkt21_Obj, wzToFLRSFkt21Connection_);
}

void RPCContainer::EndSFkt21Report(const std::shared_ptr<WzToFLR>& report) {
    SetStateReady(220, "RPCContainer.R_DATA_H_SFkt21: ");
    if (report == WzToFLR_SFkt21_Obj) FreeAndRelease(WzToFLR_SFkt21_Obj, wzToFLRSFkt21Connection_);
}

void RPCContainer::SetStateReady(int32_t code, const char* operation) noexcept {
    try {
        Required(MainContainerObj()).SetState(kStateReady);
        stateReadyOwed_ = false;
    } catch (...) {
        stateReadyOwed_ = true;
        Attempt([&] { ReportCurrentFailure(trace::kRPCContainer, code, operation); });
    }
}

}  // namespace kestwick
