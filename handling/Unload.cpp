// The unload sequence of the handling worker: the source place checked
// again, the tool's data handed to the proxy, and at the commit the source
// stub deleted, the tool's new place reported to the host computer and its
// record dropped.
#include <string>

#include <kestwick/host/Container.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "common/XMLDomHelper.h"
#include "handling/RPCHandlingWorker.h"
#include "handling/WorkerReports.h"
#include "placedata/ViewId.h"

namespace kestwick {

using handling::FailEvent;

void RPCHandlingWorker::pHandlingProxy_OnPrepareUnload() {
    if (Refused("pHandlingProxy_OnPrepareUnload")) return;
    try {
        TraceIfOn(trace::kRPCHandlingWorker, [] { return "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload()"; });
        host::HandlingProxy& proxy = Required(pHandlingProxy);
        const auto stub = MainContainer()->Place(Required(proxy.Source()).PlaceNo());
        if (!stub) {
            // The proxy is told 2 with an empty text, without the report number.
            (void)ReportFailure(trace::kRPCHandlingWorker, 61,
                                "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload: SourcePlace Is Nothing");
            proxy.SetError(host::kHandlingErrorFailed, "");
            return;
        }
        if (stub->IsEmptyPlace()) {
            // The proxy is told 403, which carries no report number.
            (void)ReportFailure(trace::kRPCHandlingWorker, 62,
                                "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload: SourcePlace.IsEmptyPlace() = True");
            proxy.SetError(host::kHandlingErrorNoTool, "");
            return;
        }
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.OnPrepareUnload()");
        proxy.PrepareUnloadDone();
    } catch (...) {
        // The proxy is told 2 with an empty text, without the report number.
        (void)ReportCurrentFailure(trace::kRPCHandlingWorker, 60, "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload: ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::pHandlingProxy_OnStartUnload() {
    if (Refused("pHandlingProxy_OnStartUnload")) return;
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.pHandlingProxy_OnStartUnload()");
        host::HandlingProxy& proxy = Required(pHandlingProxy);
        // The proxy learns first that the unload has begun, whatever the
        // checks find.
        proxy.UnloadStarted();
        host::HandlingPlace& source = Required(proxy.Source());
        const int32_t placeNo = source.PlaceNo();
        const auto stub = Required(source.Container()).Place(placeNo);
        if (!stub) {
            FailEvent(proxy, 71,
                      "RPCHandlingWorker.pHandlingProxy_OnStartUnload() SourcePlace Is Nothing, (" +
                          std::to_string(placeNo) + ")");
            return;
        }
        if (stub->IsEmptyPlace()) {
            FailEvent(proxy, 72, "RPCHandlingWorker.pHandlingProxy_OnStartUnload() SourcePlace.IsEmptyPlace() = True");
            return;
        }
        const xmldom::Node toolData = Required(ContainerObj()).GetToolDetails(stub);
        if (!toolData) ThrowError(err::kMissingObject, "Keine Werkzeugdaten zum Platz");
        Trace().Write(trace::kRPCHandlingWorker,
                      "RPCHandlingWorker.OnStartUnload() Werkzeugdaten geholt: " + toolData.xml());
        // The stub stays in the source place until the commit.
        Trace().Write(trace::kRPCHandlingWorker,
                      "RPCHandlingWorker.OnStartUnload() ToolClear für Platznummer: (" + std::to_string(placeNo) + ")");
        HandlingStarted = true;
        proxy.StartUnloadDone(toolData);
    } catch (...) {
        FailEventQuietly(ReportCurrentFailure(trace::kRPCHandlingWorker, 70, "RPCHandlingWorker.OnStartUnload: "));
    }
}

void RPCHandlingWorker::pHandlingProxy_OnCommitUnload() {
    if (Refused("pHandlingProxy_OnCommitUnload")) return;
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.OnCommitUnload()");
        host::HandlingProxy& proxy = Required(pHandlingProxy);
        host::HandlingPlace& source = Required(proxy.Source());
        host::Container& sourceContainer = Required(source.Container());
        const std::shared_ptr<host::PlaceAndToolStub> stub = sourceContainer.Place(source.PlaceNo());
        // Everything the report needs is read before the stub goes, so that
        // a failing read leaves the tool in its place with its record.
        const std::shared_ptr<ViewId> record = FindUnloadedRecord(stub);
        host::HandlingPlace& target = Required(proxy.Target());
        const int16_t magazineNo = Required(target.Container()).MagazineNo();
        const int32_t targetPlaceNo = target.PlaceNo();
        if (stub && sourceContainer.DeletePlace(stub) != 0) {
            // The host keeps the stub; the tool is reported all the same.
            (void)ReportFailure(
                trace::kRPCHandlingWorker, 81,
                "RPCHandlingWorker.OnCommitUnload() Error: Löschen des Platzes im Garvo ist fehlgeschlagen!");
        }
        if (record) ReportUnloadedTool(record, magazineNo, targetPlaceNo);
        HandlingStarted = true;
        proxy.CommitUnloadDone();
    } catch (...) {
        FailEventQuietly(
            ReportCurrentFailure(trace::kRPCHandlingWorker, 80, "RPCHandlingWorker.pHandlingProxy_OnCommitUnload() "));
    }
}

std::shared_ptr<ViewId> RPCHandlingWorker::FindUnloadedRecord(
    const std::shared_ptr<host::PlaceAndToolStub>& stub) const {
    if (Required(ContainerObj()).ViewIds().GetViewIdCount() == 0) return nullptr;
    // Without a source stub there is nothing to find the record by.
    Required(stub);
    return RecordOfSourceStub(stub);
}

void RPCHandlingWorker::ReportUnloadedTool(const std::shared_ptr<ViewId>& record, int16_t magazineNo,
                                           int32_t targetPlaceNo) {
    // The tool's new magazine and place go into the record's own document,
    // so every holder of it sees them.
    const xmldom::Element toolElement = record->ToolXml().selectSingleNode("//DataElem").asElement();
    xmlAttrAppend(toolElement, "Mag", std::to_string(magazineNo));
    xmlAttrAppend(toolElement, "Place", std::to_string(targetPlaceNo));
    Required(ContainerObj()).R_DATA_H_SFkt21(record->ToolXml());
    // The very record leaves the registry: a key rebuilt from the source
    // place could name another copy's record.
    Required(ContainerObj()).ViewIds().RemoveViewId(record);
}

}  // namespace kestwick
