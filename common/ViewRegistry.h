// The thread's view registry: ViewId records under unique keys compared
// without regard to case (ASCII letters, and the Latin-1 letters U+00C0..
// U+00DE against U+00E0..U+00FE in UTF-8), in insertion order, 1-based
// positions. An empty record is refused (91). The registry and its records
// are released when the thread ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestwick {

class ViewId;

int16_t GetViewIdCount();                                                // 6 above 32767
std::shared_ptr<ViewId> GetViewIdObjektByIndex(int16_t position);        // traced, nothing when invalid
void AddViewId(std::shared_ptr<ViewId> record, const std::string& key);  // 457
void RemoveViewIdByKey(const std::string& key);                          // 5
void RemoveViewIdByIndex(int16_t position);                              // 9

struct ViewIdEntry {
    std::string foldedKey;  // the key with letter case folded, for comparing
    std::shared_ptr<ViewId> record;
};

// The thread's entries in registry order; valid until the registry changes.
const std::vector<ViewIdEntry>& ViewIdEntries();

// The first record, in registry order, for which matches(record) is true;
// nothing when there is none. Takes no reference to the records it passes
// over, so a search of a large registry costs little more than its tests.
// matches must not change the registry.
template <class Match>
std::shared_ptr<ViewId> FindViewId(Match&& matches) {
    for (const ViewIdEntry& entry : ViewIdEntries()) {
        if (matches(*entry.record)) return entry.record;
    }
    return nullptr;
}

}  // namespace kestwick
