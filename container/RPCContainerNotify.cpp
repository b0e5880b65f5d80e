// The dispatch of the host's notifications: the count query, a new worker
// for every proxy the host hands over, and the operator's selection, which
// starts a request of a newly selected tool's data from the host computer.
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/host/Container.h>
#include <kestwick/host/HandlingProxy.h>
#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/host/SelectionView.h>
#include "base/Steps.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "hostlink/WzFromFLR.h"
#include "placedata/RPCPlaceDataWorker.h"

namespace kestwick {

namespace {

std::string BoolText(bool value) { return value ? "True" : "False"; }

std::string NotifyLine(const char* codeName) {
    return std::string("RPCContainer: ContainerObj_Notify  : ContainerNotifyCode.") + codeName;
}

void NotifyProxyCount(const std::shared_ptr<host::Container>& mainContainer) {
    if (!mainContainer) ThrowError(err::kMissingObject);
    TraceIfOn(trace::kRPCContainer,
              [&] { return NotifyLine("PROXY_COUNT") + " <- " + std::to_string(mainContainer->ProxyCount()); });
    // The host is asked once more; what it expects beyond the question is
    // not known, and the container answers nothing.
    mainContainer->ProxyCount();
}

}  // namespace

void RPCContainer::ContainerObj_Notify(int32_t notifyCode, const host::HostObjectPtr& notifyObject) {
    if (!OnHomeThread(21, "ContainerObj_Notify")) return;
    try {
        switch (notifyCode) {
        case host::PROXY_COUNT: return NotifyProxyCount(MainContainerObj());
        case host::PLACE_DATA: return Serve<RPCPlaceDataWorker, host::PlaceDataProxy>("PLACE_DATA", notifyObject);
        case host::HANDLING_PROXY: return Serve<RPCHandlingWorker, host::HandlingProxy>("HANDLING_PROXY", notifyObject);
        case host::SELECTION_UPDATE: return SelectionUpdate(notifyObject);
        default: return;  // Other codes are no notifications of this container.
        }
    } catch (...) {
        // A notification has no result: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, 20, "RPCContainer.ContainerObj_Notify: ");
    }
}

// The worker holds the container, the proxy holds the worker: the container
// drops its reference here, unless the proxy did not take the worker.
template <class Worker, class Proxy>
void RPCContainer::Serve(const char* codeName, const host::HostObjectPtr& notifyObject) {
    TraceIfOn(trace::kRPCContainer, [codeName] { return NotifyLine(codeName); });
    const auto proxy = std::dynamic_pointer_cast<Proxy>(notifyObject);
    if (!proxy) ThrowError(notifyObject ? err::kTypeMismatch : err::kMissingObject);
    const auto worker = std::make_shared<Worker>();
    if (!worker->Init(shared_from_this(), proxy)) unheldWorkers_.push_back(worker);
}

void RPCContainer::SelectionUpdate(const host::HostObjectPtr& notifyObject) {
    if (!initialised_) {
        // Nothing of the selection is taken over: its tool could not be
        // reported once it arrived.
        (void)ReportFailure(trace::kRPCContainer, 14,
                            "RPCContainer.SSW_T_DATA_H: Container nicht initialisiert, Auswahl abgewiesen");
        return;
    }
    const auto view = std::dynamic_pointer_cast<host::SelectionView>(notifyObject);
    if (!view) ThrowError(notifyObject ? err::kTypeMismatch : err::kMissingObject);
    const std::shared_ptr<host::ToolSelection> selection = view->Selection();
    if (!selection) {
        TraceIfOn(trace::kRPCContainer, [&] {
            return NotifyLine("SELECTION_UPDATE") + " <- Selection Is Nothing: ViewId:=" + view->ViewId();
        });
        return;
    }
    TraceIfOn(trace::kRPCContainer, [&] {
        return NotifyLine("SELECTION_UPDATE") + " <- Selection Is not Nothing: ViewId:=" + view->ViewId() +
               ": SelectToolId = " + BoolText(selection->SelectToolId()) + ": ToolId = " + selection->ToolId() +
               ": SelectDuploNo = " + BoolText(selection->SelectDuploNo()) +
               ": DuploNo = " + std::to_string(selection->DuploNo());
    });

    // A selection is fetched once: the first one after Init only sets the
    // time, and a time seen before is no new selection.
    if (LastSelectionTime == 0) LastSelectionTime = selection->SelectionTime();
    if (selection->SelectionTime() == LastSelectionTime) return;
    LastSelectionTime = selection->SelectionTime();
    if (!selection->SelectToolId() || !selection->SelectDuploNo()) return;

    SelectionKey = view->ContextId() + "|" + view->ViewId();
    if (WzFromFLR_Obj) {
        // A notification has no result: the report is all the host learns.
        (void)ReportFailure(trace::kRPCContainer, 11, "RPCContainer.SSW_T_DATA_H: WzFromFLR ist aktiv");
        return;
    }

    const std::shared_ptr<WzFromFLR> request = WzFromFLR::Create();
    WzFromFLR_Obj = request;
    requestedSelectionKey_ = SelectionKey;
    wzFromFLRConnection_ = request->Notify.Connect(shared_from_this(), &RPCContainer::WzFromFLR_Obj_Notify);
    // From here a start that fails ends the request as its Notify would, so
    // that the container never stays blocked; the failure is reported once,
    // by the start (a container after ContainerObj_Free fails here).
    try {
        if (request->Init(shared_from_this()) != 0) {
            // A notification has no result: the report is all the host learns.
            (void)ReportFailure(trace::kRPCContainer, 12,
                                "RPCContainer.SSW_T_DATA_H: WzFromFLR_Obj.Init fehlgeschlagen");
            EndToolDataRequest(request);
            return;
        }
        SetTransferState();
        const int16_t duploNo = RoundToInt16(selection->DuploNo());
        if (request->WzDataRequest(selection->ToolId(), duploNo) != 0) {
            // A notification has no result: the report is all the host learns.
            (void)ReportFailure(trace::kRPCContainer, 13,
                                "RPCContainer.ContainerObj_Notify: WzFromFLR_Obj.WzDataRequest fehlgeschlagen");
            EndToolDataRequest(request);
        }
    } catch (...) {
        // A notification has no result: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, 20, "RPCContainer.ContainerObj_Notify: ");
        EndToolDataRequest(request);
    }
}

}  // namespace kestwick
