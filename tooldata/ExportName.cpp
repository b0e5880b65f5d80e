/*
 * Hands out export file names and remembers, in one table per process guarded by a lock, which of
 * them are in use. Take enters a path as Writing, Published turns the entry to Reporting with the
 * file's identity, and Clear ends the hold. An object with a non-empty path owns its entry, so
 * Published has to run before Clear for the new file to be remembered.
 */
#include "tooldata/ExportName.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace kestwick {

namespace {

constexpr int16_t kLastNumber = 99;

std::atomic<int16_t> lastNumber{0};

using Identity = files::FileIdentity;
constexpr Identity kNoFile{};

// A name this process holds, or published a file under.
struct Entry {
    enum class State { Writing, Reporting, Ended };
    State state;
    Identity file;  // the published file; kNoFile while writing
};

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, Entry> names;
};

Registry& Names() {
    static Registry registry;
    return registry;
}

bool NotModifiedForTwoMinutes(const struct stat& info) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    constexpr int64_t kNanosPerSecond = 1'000'000'000;
    // The nanosecond parts may differ by a negative amount, which corrects the whole seconds: a
    // file modified at 100.9 and looked at at 220.5 is 119.6 s old, not 120. A modification time
    // in the future gives a negative age and counts as recent.
    const int64_t age = (static_cast<int64_t>(now.tv_sec) - info.st_mtim.tv_sec) * kNanosPerSecond +
                        (now.tv_nsec - info.st_mtim.tv_nsec);
    return age >= ExportName::kStaleSeconds * kNanosPerSecond;
}

}  // namespace

ExportName::ExportName(ExportName&& other) noexcept
    : path_(std::move(other.path_)), replaces_(other.replaces_), published_(other.published_), before_(other.before_) {
    // An empty path makes the source's Clear return at once; otherwise its destructor would give
    // up the name this object now holds.
    other.path_.clear();
}

ExportName& ExportName::operator=(ExportName&& other) noexcept {
    if (this != &other) {
        // The name held so far has to be given up before its path is overwritten.
        Clear();
        path_ = std::move(other.path_);
        replaces_ = other.replaces_;
        published_ = other.published_;
        before_ = other.before_;
        other.path_.clear();
    }
    return *this;
}

int16_t ExportName::NextNumber() noexcept {
    int16_t last = lastNumber.load();
    int16_t next = 0;
    do {
        // 98 gives 99, and 99 gives 1. When another thread changed the counter first, the failed
        // exchange reloads last and the number is worked out anew.
        next = last >= kLastNumber ? int16_t{1} : static_cast<int16_t>(last + 1);
    } while (!lastNumber.compare_exchange_weak(last, next));
    return next;
}

ExportName ExportName::Take(const std::string& path) {
    Registry& registry = Names();
    // Held from the lookup to the insertion, so two threads cannot both take one path.
    const std::lock_guard guard(registry.lock);
    const auto found = registry.names.find(path);
    const bool ended = found != registry.names.end() && found->second.state == Entry::State::Ended;
    // Another export of this process writes the name, or its report runs.
    if (found != registry.names.end() && !ended) return {};

    bool taken = false;
    bool replaces = false;
    Identity before = kNoFile;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Free; a name that cannot be looked at counts as held.
        taken = errno == ENOENT;
    } else if (S_ISREG(info.st_mode)) {
        const Identity standing = files::IdentityOf(info);
        // A file of this process whose report has ended may be replaced at any age; another file
        // must be old enough.
        const bool ours = ended && found->second.file == standing;
        taken = ours || NotModifiedForTwoMinutes(info);
        replaces = taken;
        if (ours) before = standing;
    }
    if (!taken) {
        // This process's file no longer stands at the name.
        if (ended) registry.names.erase(found);
        return {};
    }
    registry.names.insert_or_assign(path, Entry{Entry::State::Writing, kNoFile});
    return ExportName(path, replaces, before);
}

void ExportName::Published(const Identity& identity) noexcept {
    Registry& registry = Names();
    const std::lock_guard guard(registry.lock);
    if (const auto found = registry.names.find(path_); found != registry.names.end()) {
        found->second = Entry{Entry::State::Reporting, identity};
        published_ = true;
    }
}

void ExportName::Clear() noexcept {
    if (path_.empty()) return;
    Registry& registry = Names();
    {
        const std::lock_guard guard(registry.lock);
        if (const auto found = registry.names.find(path_); found != registry.names.end()) {
            if (published_) {
                // The identity stays in the entry, for Take to compare with the file it finds.
                found->second.state = Entry::State::Ended;
            } else if (before_ != kNoFile) {
                // Abandoned before publishing: the earlier file counts as this process's again.
                found->second = Entry{Entry::State::Ended, before_};
            } else {
                registry.names.erase(found);
            }
        }
    }
    path_.clear();
    published_ = false;
}

}  // namespace kestwick
