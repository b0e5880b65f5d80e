#include "container/ToolDetailsIndex.h"

#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"

namespace kestwick {

ViewId* ToolDetailsIndex::Find(ViewIdRegistry& registry, const host::PlaceAndToolStub* stub) {
    if (!built_ || generation_ != registry.Generation() || stubChanges_ != ViewId::StubChanges()) Rebuild(registry);
    const auto found = firstOfStub_.find(stub);
    return found == firstOfStub_.end() ? nullptr : found->second;
}

void ToolDetailsIndex::Rebuild(ViewIdRegistry& registry) {
    built_ = false;
    firstOfStub_.clear();
    // The walk takes every record, in registry order; the first record of a
    // stub is the one kept.
    registry.FindViewId([this](ViewId& record) {
        firstOfStub_.try_emplace(record.ToolStub().get(), &record);
        return false;
    });
    // Read after the walk: a record without stub has just been given one.
    generation_ = registry.Generation();
    stubChanges_ = ViewId::StubChanges();
    built_ = true;
}

}  // namespace kestwick
