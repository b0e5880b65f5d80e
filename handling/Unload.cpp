// The unload sequence of the handling worker: the source place checked
// again, the tool's data handed to the proxy, and at the commit the source
// stub deleted, the tool's new place reported to the host computer and its
// record dropped.
#include <string>

#include "base/Steps.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "common/XMLDomHelper.h"
#include "handling/RPCHandlingWorker.h"
#include "handling/WorkerReports.h"
#include "host/Container.h"
#include "host/PlaceAndToolStub.h"
#include "placedata/ViewId.h"

namespace kestwick {

using handling::AbsoluteText;
using handling::WriteReport;

void RPCHandlingWorker::pHandlingProxy_OnPrepareUnload() {
    try {
        TraceIfOn(trace::kRPCHandlingWorker, [] { return "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload()"; });
        host::HandlingProxy& proxy = Required(pHandlingProxy);
        const auto stub = MainContainer()->Place(Required(proxy.Source()).PlaceNo());
        if (!stub) {
            WriteReport(61, "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload: SourcePlace Is Nothing");
            proxy.SetError(host::kHandlingErrorFailed, "");
            return;
        }
        if (stub->IsEmptyPlace()) {
            WriteReport(62, "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload: SourcePlace.IsEmptyPlace() = True");
            proxy.SetError(host::kHandlingErrorNoTool, "");
            return;
        }
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.OnPrepareUnload()");
        proxy.PrepareUnloadDone();
    } catch (...) {
        ReportCurrentFailure(trace::kRPCHandlingWorker, 60, "RPCHandlingWorker.pHandlingProxy_OnPrepareUnload: ");
        SetErrorQuietly(host::kHandlingErrorFailed, "");
    }
}

void RPCHandlingWorker::pHandlingProxy_OnStartUnload() {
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
            const int32_t report =
                WriteReport(71, "RPCHandlingWorker.pHandlingProxy_OnStartUnload() SourcePlace Is Nothing, (" +
                                    std::to_string(placeNo) + ")");
            proxy.SetError(host::kHandlingErrorFailed, AbsoluteText(report));
            return;
        }
        if (stub->IsEmptyPlace()) {
            const int32_t report =
                WriteReport(72, "RPCHandlingWorker.pHandlingProxy_OnStartUnload() SourcePlace.IsEmptyPlace() = True");
            proxy.SetError(host::kHandlingErrorFailed, AbsoluteText(report));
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
        const int32_t report = ReportCurrentFailure(trace::kRPCHandlingWorker, 70, "RPCHandlingWorker.OnStartUnload: ");
        SetErrorQuietly(host::kHandlingErrorFailed, AbsoluteText(report));
    }
}

void RPCHandlingWorker::pHandlingProxy_OnCommitUnload() {
    try {
        Trace().Write(trace::kRPCHandlingWorker, "RPCHandlingWorker.OnCommitUnload()");
        host::HandlingProxy& proxy = Required(pHandlingProxy);
        host::HandlingPlace& source = Required(proxy.Source());
        host::Container& sourceContainer = Required(source.Container());
        const int32_t sourcePlaceNo = source.PlaceNo();
        const std::shared_ptr<host::PlaceAndToolStub> stub = sourceContainer.Place(sourcePlaceNo);
        // Everything the report needs is read before the stub goes, so that
        // a failing read leaves the tool in its place with its record.
        const std::shared_ptr<ViewId> record = FindUnloadedRecord(stub);
        host::HandlingPlace& target = Required(proxy.Target());
        const int16_t magazineNo = Required(target.Container()).MagazineNo();
        const int32_t targetPlaceNo = target.PlaceNo();
        if (stub && sourceContainer.DeletePlace(stub) != 0) {
            // The host keeps the stub; the tool is reported all the same.
            WriteReport(81,
                        "RPCHandlingWorker.OnCommitUnload() Error: Löschen des Platzes im Garvo ist fehlgeschlagen!");
        }
        if (record) ReportUnloadedTool(*record, magazineNo, targetPlaceNo, sourcePlaceNo);
        HandlingStarted = true;
        proxy.CommitUnloadDone();
    } catch (...) {
        const int32_t report =
            ReportCurrentFailure(trace::kRPCHandlingWorker, 80, "RPCHandlingWorker.pHandlingProxy_OnCommitUnload() ");
        SetErrorQuietly(host::kHandlingErrorFailed, AbsoluteText(report));
    }
}

std::shared_ptr<ViewId> RPCHandlingWorker::FindUnloadedRecord(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
    const int16_t count = GetViewIdCount();
    for (int16_t position = 1; position <= count; ++position) {
        std::shared_ptr<ViewId> record = GetViewIdObjektByIndex(position);
        if (!record) continue;
        // Without a source stub there is nothing to compare the records with.
        host::PlaceAndToolStub& source = Required(stub);
        const std::shared_ptr<host::PlaceAndToolStub> recorded = record->ToolStub();
        if (recorded->ToolId() == source.ToolId() && recorded->DuploNo() == source.DuploNo()) return record;
    }
    return nullptr;
}

void RPCHandlingWorker::ReportUnloadedTool(ViewId& record, int16_t magazineNo, int32_t targetPlaceNo,
                                           int32_t sourcePlaceNo) {
    // The tool's new magazine and place go into the record's own document,
    // so every holder of it sees them.
    const xmldom::Element toolElement = record.ToolXml().selectSingleNode("//DataElem").asElement();
    xmlAttrAppend(toolElement, "Mag", std::to_string(magazineNo));
    xmlAttrAppend(toolElement, "Place", std::to_string(targetPlaceNo));
    Required(ContainerObj()).R_DATA_H_SFkt21(record.ToolXml());
    // The key is rebuilt from the record: a load's record is stored under
    // its place, with the stub's place number kept after the deletion.
    RemoveViewIdByKey(record.ViewName() == ViewId::kUnloadToFLR
                          ? std::string(ViewId::kUnloadToFLR) + "_" + std::to_string(sourcePlaceNo)
                          : record.ViewName());
}

}  // namespace kestwick
