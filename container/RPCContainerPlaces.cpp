// The place queries of RPCContainer and the mapping it offers its workers.
#include <kestwick/base/Error.h>
#include <kestwick/host/Container.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "container/RPCContainer.h"
#include "placedata/ViewId.h"
#include "placedata/XML2PATS.h"

namespace kestwick {

namespace {
// Places 1 to kPlaceLimit - 1 are searched.
constexpr int32_t kPlaceLimit = 2000;
constexpr int32_t kNoFreePlace = 0;
}  // namespace

int32_t RPCContainer::FindFreePlaceNo() {
    try {
        TraceIfOn(trace::kRPCContainer, [] { return std::string("RPCContainer.FindFreePlaceNo()"); });
        for (int32_t placeNo = 1; placeNo < kPlaceLimit; ++placeNo) {
            // The host container is fetched afresh for every question.
            const std::shared_ptr<host::Container> container = MainContainerObj();
            if (!container) ThrowError(err::kMissingObject);
            if (!container->Place(placeNo)) return placeNo;
        }
    } catch (...) {
        // A place the host could not be asked about is no free place.
        (void)ReportCurrentFailure(trace::kRPCContainer, 190, "RPCContainer.FindFreePlaceNo: ");
    }
    return kNoFreePlace;
}

xmldom::Node RPCContainer::GetToolDetails(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
    try {
        TraceIfOn(trace::kRPCContainer, [] { return std::string("RPCContainer.GetToolDetails()"); });
        // The count is taken for its overflow check: a registry beyond the
        // 16-bit positions cannot be searched.
        if (viewIds_.GetViewIdCount() == 0) return {};
        if (!stub) ThrowError(err::kMissingObject);
        // The record of the very stub answers first, wherever the host has
        // put the stub since.
        if (const ViewId* own = toolDetailsIndex_.Find(viewIds_, stub.get())) return own->ToolXml();
        // Otherwise the record of the stub that the host says is in the
        // stub's place now. A stub the host took out keeps its place number:
        // its record never answers for the place, whatever is there now.
        const int32_t placeNo = stub->PlaceNo();
        if (placeNo < 1 || placeNo >= kPlaceLimit) return {};
        const std::shared_ptr<host::Container> container = MainContainerObj();
        if (!container) ThrowError(err::kMissingObject);
        const std::shared_ptr<host::PlaceAndToolStub> inPlace = container->Place(placeNo);
        if (!inPlace || inPlace == stub) return {};
        if (const ViewId* record = toolDetailsIndex_.Find(viewIds_, inPlace.get())) return record->ToolXml();
    } catch (...) {
        // The caller learns of the failure from the missing document.
        (void)ReportCurrentFailure(trace::kRPCContainer, 60, "RPCContainer.GetToolDetails: ");
    }
    return {};
}

int32_t RPCContainer::XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub, const xmldom::Node& toolXml) {
    return kestwick::XML2PATS(stub, toolXml);
}

int32_t RPCContainer::XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                               const ToolDocumentValues& toolValues) {
    return kestwick::XML2PATS(stub, toolValues);
}

}  // namespace kestwick
