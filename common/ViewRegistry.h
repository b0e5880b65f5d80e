// A container's view registry: ViewId records under unique keys compared
// without regard to case (ASCII letters, and the Latin-1 letters U+00C0..
// U+00DE against U+00E0..U+00FE in UTF-8), in insertion order, 1-based
// positions. Each container keeps its own, so that no container finds,
// reports, changes or removes another's records. An empty record is
// refused (91).
//
// Adding, finding a key and removing by key take constant time: the keys
// are hashed, and a removed entry leaves a hole that is closed up only when
// positions are next asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
    struct CountedEqual {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // Folded keys (letter case folded) and the index of their entry.
    using KeyIndex = std::unordered_map<std::string, std::size_t, std::hash<std::string>, CountedEqual>;

    // The keys live in the map, whose elements never move; each entry
    // points at its own.
    struct Entry {
        KeyIndex::value_type* key;
        std::shared_ptr<ViewId> record;  // nothing: a hole left by a removal
    };

    // Takes an entry out and gives its record, to be released by the caller
    // once the registry is consistent again.
    std::shared_ptr<ViewId> Erase(std::size_t index);
    // Closes the holes, so that positions are indexes again.
    void Compact();
    std::size_t IndexOf(int16_t position);  // 9 when there is no entry

    std::vector<Entry> entries_;
    KeyIndex indexOfKey_;
    std::size_t count_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace kestwick
