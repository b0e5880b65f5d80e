#include "common/ViewRegistry.h"

#include <limits>
#include <string_view>
#include <utility>

#include "base/Error.h"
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
            if (next >= 0x80 && next <= 0x9E && next != 0x97) folded[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return folded;
}

thread_local uint64_t keyComparisons = 0;

}  // namespace

bool ViewIdRegistry::CountedEqual::operator()(const std::string& a, const std::string& b) const {
    ++keyComparisons;
    return a == b;
}

uint64_t ViewIdRegistry::KeyComparisons() { return keyComparisons; }

int16_t ViewIdRegistry::GetViewIdCount() const {
    if (count_ > static_cast<std::size_t>(std::numeric_limits<int16_t>::max())) ThrowError(err::kOverflow);
    return static_cast<int16_t>(count_);
}

std::shared_ptr<ViewId> ViewIdRegistry::GetViewIdObjektByIndex(int16_t position) {
    try {
        return entries_[IndexOf(position)].record;
    } catch (...) {
        ReportCurrentFailure(trace::kModGlobal, 10, "modGlobal.GetViewIdObjektByIndex: ");
        return nullptr;
    }
}

void ViewIdRegistry::AddViewId(std::shared_ptr<ViewId> record, const std::string& key) {
    // Users walk the registry and use every record they find, so an empty
    // reference is refused rather than stored.
    if (!record) ThrowError(err::kMissingObject);
    const auto [slot, added] = indexOfKey_.try_emplace(FoldCase(key), entries_.size());
    if (!added) ThrowError(err::kKeyAlreadyPresent);
    try {
        entries_.push_back({&*slot, std::move(record)});
    } catch (...) {
        indexOfKey_.erase(slot);
        throw;
    }
    ++count_;
    ++generation_;
}

void ViewIdRegistry::RemoveViewIdByKey(const std::string& key) {
    const auto found = indexOfKey_.find(FoldCase(key));
    if (found == indexOfKey_.end()) ThrowError(err::kInvalidArgument);
    const std::shared_ptr<ViewId> released = Erase(found->second);
}

void ViewIdRegistry::RemoveViewIdByIndex(int16_t position) {
    const std::shared_ptr<ViewId> released = Erase(IndexOf(position));
}

bool ViewIdRegistry::RemoveViewId(const std::shared_ptr<ViewId>& record) {
    if (!record) return false;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].record == record) {
            const std::shared_ptr<ViewId> released = Erase(index);
            return true;
        }
    }
    return false;
}

std::shared_ptr<ViewId> ViewIdRegistry::Erase(std::size_t index) {
    Entry& entry = entries_[index];
    indexOfKey_.erase(indexOfKey_.find(entry.key->first));
    std::shared_ptr<ViewId> released = std::move(entry.record);
    entry.key = nullptr;
    --count_;
    ++generation_;
    // Holes are closed once they outnumber the records, so that the storage
    // stays within twice the records.
    if (entries_.size() - count_ > count_) Compact();
    return released;
}

void ViewIdRegistry::Compact() {
    if (entries_.size() == count_) return;
    std::size_t kept = 0;
    for (Entry& entry : entries_) {
        if (!entry.record) continue;
        entry.key->second = kept;
        if (&entries_[kept] != &entry) entries_[kept] = std::move(entry);
        ++kept;
    }
    entries_.resize(kept);
}

std::size_t ViewIdRegistry::IndexOf(int16_t position) {
    if (position < 1 || static_cast<std::size_t>(position) > count_) ThrowError(err::kInvalidPosition);
    Compact();
    return static_cast<std::size_t>(position) - 1;
}

}  // namespace kestwick
