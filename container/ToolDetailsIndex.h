// What GetToolDetails looks for, without walking the registry each time:
// for a stub, the first record in registry order that holds that very stub.
// Keyed by the stub's identity, never by its place number, which a stub
// keeps after the host took it out of its place. The index is built by one
// walk over the registry and trusted while no record was added, removed or
// given another stub since.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kestwick::host {
class PlaceAndToolStub;
}

namespace kestwick {

class ViewId;
class ViewIdRegistry;

class ToolDetailsIndex {
public:
    // The record, or nothing. A failure to create a record's empty stub
    // reaches the caller.
    ViewId* Find(ViewIdRegistry& registry, const host::PlaceAndToolStub* stub);

private:
    void Rebuild(ViewIdRegistry& registry);

    // Records are kept alive by the registry, and their stubs by the
    // records, while the generation and the stub changes hold.
    std::unordered_map<const host::PlaceAndToolStub*, ViewId*> firstOfStub_;
    bool built_ = false;
    uint64_t generation_ = 0;
    uint64_t stubChanges_ = 0;
};

}  // namespace kestwick
