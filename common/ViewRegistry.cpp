#include "common/ViewRegistry.h"

#include <algorithm>
#include <limits>

#include "common/ModGlobalThreadData.h"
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

std::vector<ViewIdEntry>::iterator FindKey(std::vector<ViewIdEntry>& entries, const std::string& key) {
    const std::string folded = FoldCase(key);
    return std::find_if(entries.begin(), entries.end(),
                        [&](const ViewIdEntry& entry) { return entry.foldedKey == folded; });
}

// The 0-based index of a 1-based position; error 9 when there is no entry.
std::size_t IndexOf(const std::vector<ViewIdEntry>& entries, int16_t position) {
    if (position < 1 || static_cast<std::size_t>(position) > entries.size()) ThrowError(err::kInvalidPosition);
    return static_cast<std::size_t>(position) - 1;
}

// Takes an entry out. The record is released only after the registry is
// consistent again, so that whatever its destruction does finds the
// registry in order.
void Erase(std::vector<ViewIdEntry>& entries, std::vector<ViewIdEntry>::iterator entry) {
    const std::shared_ptr<ViewId> released = std::move(entry->record);
    entries.erase(entry);
}

}  // namespace

int16_t GetViewIdCount() {
    const std::size_t count = ThisThreadData().views.size();
    if (count > static_cast<std::size_t>(std::numeric_limits<int16_t>::max())) ThrowError(err::kOverflow);
    return static_cast<int16_t>(count);
}

std::shared_ptr<ViewId> GetViewIdObjektByIndex(int16_t position) {
    try {
        const std::vector<ViewIdEntry>& entries = ThisThreadData().views;
        return entries[IndexOf(entries, position)].record;
    } catch (...) {
        // The caller learns of the failure from the missing record.
        (void)ReportCurrentFailure(trace::kModGlobal, 10, "modGlobal.GetViewIdObjektByIndex: ");
        return nullptr;
    }
}

void AddViewId(std::shared_ptr<ViewId> record, const std::string& key) {
    // Users walk the registry and use every record they find, so an empty
    // reference is refused rather than stored.
    if (!record) ThrowError(err::kMissingObject);
    std::vector<ViewIdEntry>& entries = ThisThreadData().views;
    if (FindKey(entries, key) != entries.end()) ThrowError(err::kKeyAlreadyPresent);
    entries.push_back({FoldCase(key), std::move(record)});
}

void RemoveViewIdByKey(const std::string& key) {
    std::vector<ViewIdEntry>& entries = ThisThreadData().views;
    const auto entry = FindKey(entries, key);
    if (entry == entries.end()) ThrowError(err::kInvalidArgument);
    Erase(entries, entry);
}

void RemoveViewIdByIndex(int16_t position) {
    std::vector<ViewIdEntry>& entries = ThisThreadData().views;
    Erase(entries, entries.begin() + static_cast<std::ptrdiff_t>(IndexOf(entries, position)));
}

const std::vector<ViewIdEntry>& ViewIdEntries() { return ThisThreadData().views; }

}  // namespace kestwick
