#include "container/ToolDetailsIndex.h"

#include <kestwick/host/PlaceAndToolStub.h>
#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"

namespace kestwick {

ViewId* ToolDetailsIndex::Find(ViewIdRegistry& registry, int32_t placeNo) {
    if (built_ && generation_ == registry.Generation()) {
        // The live place number decides: a stub moved away since the index
        // was built, or moved onto this place, needs a new walk.
        ViewId* const indexed = Lookup(placeNo);
        if (indexed && indexed->ToolStub()->PlaceNo() == placeNo) return indexed;
    }
    Rebuild(registry);
    return Lookup(placeNo);
}

void ToolDetailsIndex::Rebuild(ViewIdRegistry& registry) {
    built_ = false;
    firstOfPlace_.clear();
    // The walk takes every record, in registry order; the first record of a
    // place number is the one kept.
    registry.FindViewId([this](ViewId& record) {
        firstOfPlace_.try_emplace(record.ToolStub()->PlaceNo(), &record);
        return false;
    });
    generation_ = registry.Generation();
    built_ = true;
}

ViewId* ToolDetailsIndex::Lookup(int32_t placeNo) const {
    const auto found = firstOfPlace_.find(placeNo);
    return found == firstOfPlace_.end() ? nullptr : found->second;
}

}  // namespace kestwick
