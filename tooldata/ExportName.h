// The names the export gives its files in an exchange folder, Tool001.wzd to
// Tool099.wzd, which other writers of the folder (other components, the host
// computer) may hold too. The numbers come in turn from one counter of the
// process. A name is taken only while it is free, holds a file this process
// published whose report has ended, or holds a regular file not modified for
// two minutes (longer than any report waits for the host computer); a name
// held otherwise is skipped. Which names this process holds, and which files
// it published, is kept for the whole process under a lock: several threads
// export.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/Files.h"

namespace kestwick {

class ExportName {
public:
    // Files older than this are no longer waited for by anyone.
    static constexpr int64_t kStaleSeconds = 120;

    ExportName() = default;
    // Abandons a name not published, releases a published one.
    ~ExportName() { Clear(); }
    ExportName(ExportName&& other) noexcept;
    ExportName& operator=(ExportName&& other) noexcept;
    ExportName(const ExportName&) = delete;
    ExportName& operator=(const ExportName&) = delete;

    // The process's next file number, 1 to 99 and round again.
    static int16_t NextNumber() noexcept;
    // Takes the name for an export of this process, if it may be taken now;
    // an empty object otherwise. Throws only when memory runs out.
    static ExportName Take(const std::string& path);

    explicit operator bool() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Whether a file stood at the name when it was taken, which the new file
    // replaces; a free name is given only while it is still free.
    bool Replaces() const { return replaces_; }

    // The export's file is under the name now, carried by a report: the
    // name stays held until Release.
    void Published(const files::FileIdentity& identity) noexcept;
    // The report that carried the file has ended: an export may take the
    // name again while it holds that file. A name never published is left
    // as it was before it was taken.
    void Release() noexcept { Clear(); }

private:
    ExportName(std::string path, bool replaces, const files::FileIdentity& before)
        : path_(std::move(path)), replaces_(replaces), before_(before) {}
    void Clear() noexcept;

    std::string path_;
    bool replaces_ = false;
    bool published_ = false;
    // This process's earlier file at the name, whose report had ended; an
    // identity of zeros for none.
    files::FileIdentity before_;
};

}  // namespace kestwick
