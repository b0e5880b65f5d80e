/*
 * Keeps records in insertion order in one vector and finds them by key through a hash table whose
 * slots hold indexes into it. A key is folded and hashed before FindSlot probes for it; AddViewId
 * fills the slot found, and the three ways of removing meet in Erase. A removal leaves a hole in
 * the vector and a tombstone in the table, so the indexes in other slots stay valid. Access by
 * position goes through IndexOf, which closes the holes first.
 */
#include "common/ViewRegistry.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <kestwick/base/Error.h>
#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick {

namespace {

// Keys are compared without regard to case: ASCII letters, and in UTF-8 the
// Latin-1 capitals U+00C0..U+00DE (not U+00D7, the multiplication sign)
// against their small letters U+00E0..U+00FE. Other characters compare as
// they are.
std::string FoldCase(std::string_view key) {
    std::string folded(key);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        if (byte >= 'A' && byte <= 'Z') {
            folded[i] = static_cast<char>(byte + ('a' - 'A'));
        } else if (byte == 0xC3 && i + 1 < folded.size()) {
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            // Adding 0x20 to the second byte gives the small letter: C3 84 (U+00C4) becomes C3 A4
            // (U+00E4). The text keeps its length.
            if (next >= 0x80 && next <= 0x9E && next != 0x97) folded[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return folded;
}

constexpr uint32_t kEmptySlot = 0;
constexpr uint32_t kRemovedSlot = 1;
// Contents 0 and 1 are markers, so entry 0 is stored as 2.
constexpr uint32_t kFirstEntry = 2;
constexpr std::size_t kFirstSlotCount = 16;

thread_local uint64_t keyComparisons = 0;

// The low bits of the hash choose the slot, so the upper half still tells apart keys that share
// one.
uint32_t HashTag(std::size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

}  // namespace

uint64_t ViewIdRegistry::KeyComparisons() { return keyComparisons; }

int16_t ViewIdRegistry::GetViewIdCount() const {
    if (count_ > static_cast<std::size_t>(std::numeric_limits<int16_t>::max())) ThrowError(err::kOverflow);
    return static_cast<int16_t>(count_);
}

std::shared_ptr<ViewId> ViewIdRegistry::GetViewIdObjektByIndex(int16_t position) {
    try {
        return entries_[IndexOf(position)].record;
    } catch (...) {
        // The caller learns of the failure from the missing record.
        (void)ReportCurrentFailure(trace::kModGlobal, 10, "modGlobal.GetViewIdObjektByIndex: ");
        return nullptr;
    }
}

void ViewIdRegistry::AddViewId(std::shared_ptr<ViewId> record, const std::string& key) {
    // Users walk the registry and use every record they find, so an empty
    // reference is refused rather than stored.
    if (!record) ThrowError(err::kMissingObject);
    std::string folded = FoldCase(key);
    const std::size_t hash = std::hash<std::string>{}(folded);
    // Must come before FindSlot: a rebuild moves the keys, which would leave the probe pointing at
    // a wrong slot. It also ensures that the table is not empty.
    ReserveSlot();
    const Probe probe = FindSlot(folded, hash);
    if (probe.found) ThrowError(err::kKeyAlreadyPresent);
    entries_.push_back({std::move(folded), hash, std::move(record)});
    Slot& slot = slots_[probe.slot];
    // A reused tombstone is already counted in usedSlots_.
    if (slot.content == kEmptySlot) ++usedSlots_;
    slot = {static_cast<uint32_t>(entries_.size() - 1 + kFirstEntry), HashTag(hash)};
    ++count_;
    ++generation_;
}

void ViewIdRegistry::RemoveViewIdByKey(const std::string& key) {
    std::string folded = FoldCase(key);
    const Probe probe = FindSlot(folded, std::hash<std::string>{}(folded));
    if (!probe.found) ThrowError(err::kInvalidArgument);
    const std::shared_ptr<ViewId> released = Erase(slots_[probe.slot].content - kFirstEntry);
}

void ViewIdRegistry::RemoveViewIdByIndex(int16_t position) {
    const std::shared_ptr<ViewId> released = Erase(IndexOf(position));
}

bool ViewIdRegistry::RemoveViewId(const std::shared_ptr<ViewId>& record) {
    // Holes carry an empty record too, so an empty argument would match one and Erase would lower
    // the count twice for one removal.
    if (!record) return false;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].record == record) {
            const std::shared_ptr<ViewId> released = Erase(index);
            return true;
        }
    }
    return false;
}

ViewIdRegistry::Probe ViewIdRegistry::FindSlot(const std::string& foldedKey, std::size_t hash) const {
    if (slots_.empty()) return {0, false};
    const std::size_t mask = slots_.size() - 1;
    const uint32_t tag = HashTag(hash);
    std::optional<std::size_t> firstRemoved;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& probed = slots_[slot];
        // A tombstone does not end the search, as the key may stand behind it. With a tombstone in
        // slot 3, another key in 4 and slot 5 empty, a missing key that starts at 3 gets slot 3.
        if (probed.content == kEmptySlot) return {firstRemoved.value_or(slot), false};
        if (probed.content == kRemovedSlot) {
            if (!firstRemoved) firstRemoved = slot;
            continue;
        }
        if (probed.hashTag != tag) continue;
        const Entry& entry = entries_[probed.content - kFirstEntry];
        if (entry.hash != hash) continue;
        ++keyComparisons;
        if (entry.foldedKey == foldedKey) return {slot, true};
    }
}

void ViewIdRegistry::ReserveSlot() {
    // At most half of the slots hold keys or tombstones, so that every probe
    // ends soon at an empty slot.
    if (2 * (usedSlots_ + 1) <= slots_.size()) return;
    // Sized by live records, not tombstones. With 8 of 16 slots used, a ninth record leads to 64
    // slots, whereas 3 live records and 5 tombstones keep 16 and are merely rehashed.
    std::size_t slotCount = std::max(slots_.size(), kFirstSlotCount);
    while (2 * (count_ + 1) > slotCount / 2) slotCount *= 2;
    RebuildSlots(slotCount);
}

void ViewIdRegistry::RebuildSlots(std::size_t slotCount) {
    slots_.assign(slotCount, Slot{kEmptySlot, 0});
    usedSlots_ = 0;
    const std::size_t mask = slotCount - 1;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        // Holes get no slot but still count in the index, since the entries are not moved here.
        if (!entries_[index].record) continue;
        const std::size_t hash = entries_[index].hash;
        std::size_t slot = hash & mask;
        while (slots_[slot].content != kEmptySlot) slot = (slot + 1) & mask;
        slots_[slot] = {static_cast<uint32_t>(index + kFirstEntry), HashTag(hash)};
        ++usedSlots_;
    }
}

std::shared_ptr<ViewId> ViewIdRegistry::Erase(std::size_t index) {
    Entry& entry = entries_[index];
    // Marked removed rather than empty, or probes for keys placed further along would stop here.
    // The lookup needs foldedKey, so it precedes the clearing.
    slots_[FindSlot(entry.foldedKey, entry.hash).slot].content = kRemovedSlot;
    std::shared_ptr<ViewId> released = std::move(entry.record);
    entry.foldedKey.clear();
    --count_;
    ++generation_;
    // Holes are closed once they outnumber the records, so that the storage
    // stays within twice the records.
    if (entries_.size() - count_ > count_) Compact();
    return released;
}

// Later entries move down in unchanged order, so the slots must be rebuilt with the new indexes.
// Of 5 entries, the third removal in a row triggers this from Erase: 3 holes against 2 records.
void ViewIdRegistry::Compact() {
    if (entries_.size() == count_) return;
    std::erase_if(entries_, [](const Entry& entry) { return !entry.record; });
    RebuildSlots(slots_.size());
}

std::size_t ViewIdRegistry::IndexOf(int16_t position) {
    // Checked against the live count before anything moves. With a record, a hole and a record,
    // position 2 is valid and becomes index 1 once the hole is closed.
    if (position < 1 || static_cast<std::size_t>(position) > count_) ThrowError(err::kInvalidPosition);
    Compact();
    return static_cast<std::size_t>(position) - 1;
}

}  // namespace kestwick
