// The view registry's storage, kept with ModGlobal's other per-thread data
// (ModGlobal.cpp) and worked on by ViewRegistry.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kestwick {

class ViewId;

struct ViewIdEntry {
    std::string foldedKey;  // the key with letter case folded, for comparing
    std::shared_ptr<ViewId> record;
};

// The calling thread's registry entries in insertion order.
std::vector<ViewIdEntry>& ThreadViewIdEntries();

}  // namespace kestwick
