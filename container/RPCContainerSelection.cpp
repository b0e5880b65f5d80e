// The operator's selection: a new selection that names a tool and a duplo
// number starts a request of that tool's data from the host computer.
#include <string>

#include "base/Error.h"
#include "base/Steps.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "container/RPCContainer.h"
#include "host/Container.h"
#include "host/SelectionView.h"
#include "hostlink/WzFromFLR.h"

namespace kestwick {

namespace {

constexpr const char* kSelectionLine = "RPCContainer: ContainerObj_Notify  : ContainerNotifyCode.SELECTION_UPDATE";

std::string BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

void RPCContainer::SelectionUpdate(const host::HostObjectPtr& notifyObject) {
    const auto view = std::dynamic_pointer_cast<host::SelectionView>(notifyObject);
    if (!view) ThrowError(err::kTypeMismatch);
    const std::shared_ptr<host::ToolSelection> selection = view->Selection();
    if (!selection) {
        TraceIfOn(trace::kRPCContainer, [&] {
            return std::string(kSelectionLine) + " <- Selection Is Nothing: ViewId:=" + view->ViewId();
        });
        return;
    }
    TraceIfOn(trace::kRPCContainer, [&] {
        return std::string(kSelectionLine) + " <- Selection Is not Nothing: ViewId:=" + view->ViewId() +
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
        Trace().WriteError(trace::kRPCContainer, 11, "RPCContainer.SSW_T_DATA_H: WzFromFLR ist aktiv");
        return;
    }

    const std::shared_ptr<WzFromFLR> request = WzFromFLR::Create();
    WzFromFLR_Obj = request;
    wzFromFLRConnection_ = request->Notify.Connect(shared_from_this(), &RPCContainer::WzFromFLR_Obj_Notify);
    // From here a start that fails ends the request as its Notify would, so
    // that the container never stays blocked.
    try {
        if (request->Init(shared_from_this()) != 0) {
            Trace().WriteError(trace::kRPCContainer, 12, "RPCContainer.SSW_T_DATA_H: WzFromFLR_Obj.Init fehlgeschlagen");
            EndToolDataRequest(request);
            return;
        }
        Required(MainContainerObj()).SetState(kStateTransfer);
        const int16_t duploNo = RoundToInt16(selection->DuploNo());
        if (request->WzDataRequest(selection->ToolId(), duploNo) != 0) {
            Trace().WriteError(trace::kRPCContainer, 13,
                               "RPCContainer.ContainerObj_Notify: WzFromFLR_Obj.WzDataRequest fehlgeschlagen");
            EndToolDataRequest(request);
        }
    } catch (...) {
        ReportCurrentFailure(trace::kRPCContainer, 20, "RPCContainer.ContainerObj_Notify: ");
        EndToolDataRequest(request);
    }
}

}  // namespace kestwick
