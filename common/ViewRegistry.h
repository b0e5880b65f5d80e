// A container's view registry: ViewId records under unique keys compared
// without regard to case (ASCII letters, and the Latin-1 letters U+00C0..
// U+00DE against U+00E0..U+00FE in UTF-8), in insertion order, 1-based
// positions. Each container keeps its own, so that no container finds,
// reports, changes or removes another's records. An empty record is
// refused (91).
//
// Adding, finding a key and removing by key take constant time: the keys
// are hashed into a flat table, and a removed entry leaves a hole that is
// closed up only when positions are next asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestwick {

class ViewId;

class ViewIdRegistry {
public:
    ViewIdRegistry() = default;
    ViewIdRegistry(const ViewIdRegistry&) = delete;
    ViewIdRegistry& operator=(const ViewIdRegistry&) = delete;

    int16_t GetViewIdCount() const;                                          // 6 above 32767
    std::shared_ptr<ViewId> GetViewIdObjektByIndex(int16_t position);        // traced, nothing when invalid
    void AddViewId(std::shared_ptr<ViewId> record, const std::string& key);  // 457
    void RemoveViewIdByKey(const std::string& key);                          // 5
    void RemoveViewIdByIndex(int16_t position);                              // 9
    // Removes the very record, wherever it stands; false when it is not
    // registered (any more).
    bool RemoveViewId(const std::shared_ptr<ViewId>& record);

    // The first record, in registry order, for which matches(record) is true;
    // nothing when there is none. Takes no reference to the records it passes
    // over. matches must not change the registry.
    template <class Match>
    std::shared_ptr<ViewId> FindViewId(Match&& matches) const {
        for (const Entry& entry : entries_) {
            if (entry.record && matches(*entry.record)) return entry.record;
        }
        return nullptr;
    }

    // Key comparisons made by the registries of this thread so far; the
    // tests of the registry's growth count them.
    static uint64_t KeyComparisons();

    // Changes whenever a record is added or removed, so that what is derived
    // from the records can tell that it is out of date.
    uint64_t Generation() const { return generation_; }

private:
    struct Entry {
        std::string foldedKey;           // the key with letter case folded
        std::size_t hash = 0;            // of foldedKey
        std::shared_ptr<ViewId> record;  // nothing: a hole left by a removal
    };
    // Where a key's slot is, or where it would go.
    struct Probe {
        std::size_t slot;
        bool found;
    };

    Probe FindSlot(const std::string& foldedKey, std::size_t hash) const;
    // Makes room for one more key, and rebuilds the slots when removals
    // have filled them with tombstones.
    void ReserveSlot();
    void RebuildSlots(std::size_t slotCount);

    // Takes an entry out and gives its record, to be released by the caller
    // once the registry is consistent again.
    std::shared_ptr<ViewId> Erase(std::size_t index);
    // Closes the holes, so that positions are indexes again.
    void Compact();
    std::size_t IndexOf(int16_t position);  // 9 when there is no entry

    std::vector<Entry> entries_;
    // An open-addressing table of the keys (linear probing, a power of two
    // of slots, at most half of them used). A slot holds kEmptySlot,
    // kRemovedSlot or the entry's index + kFirstEntry, with the upper half of
    // the key's hash, so that most probes never touch the entry.
    struct Slot {
        uint32_t content;
        uint32_t hashTag;
    };
    std::vector<Slot> slots_;
    std::size_t usedSlots_ = 0;  // keys and tombstones
    std::size_t count_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace kestwick
