// What GetToolDetails looks for, without walking the registry each time:
// for a place number, the first record in registry order whose stub has
// that place number. The index is built by one walk over the registry and
// trusted only while the registry is unchanged and the record it names
// still has that place number; a miss, or a record whose stub the host has
// moved, builds it afresh, so the answer is the walk's.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kestwick {

class ViewId;
class ViewIdRegistry;

class ToolDetailsIndex {
public:
    // The record, or nothing. Failures of the host (a stub's PlaceNo, a
    // record's new empty stub) reach the caller.
    ViewId* Find(ViewIdRegistry& registry, int32_t placeNo);

private:
    void Rebuild(ViewIdRegistry& registry);
    ViewId* Lookup(int32_t placeNo) const;

    // Records are kept alive by the registry while its generation holds.
    std::unordered_map<int32_t, ViewId*> firstOfPlace_;
    bool built_ = false;
    uint64_t generation_ = 0;
};

}  // namespace kestwick
