// Files as the component reads and writes them: only regular files are read
// (a FIFO or device never blocks the caller), reads stop at a size limit,
// and a file is written as a new file beside its name that is flushed to
// disk and only then given the name, so that a link is replaced rather than
// written through and a failed write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

struct stat;

namespace kestwick::files {

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

struct ReadLimits {
    // Larger files are refused before they are read (from their size) and,
    // should they grow, while they are read.
    std::uint64_t maxBytes = kNoLimit;
    // False: a link as the path's last step is refused (70).
    bool followLinks = true;
};

// A regular file open for reading; closed when the object goes.
class ReadableFile {
public:
    ReadableFile() = default;
    // Opens without blocking, then checks that the file is a regular one
    // within the limit. Throws Error (53 not found, 70 no permission or a
    // refused link, 75 otherwise, a file over the limit too) whose
    // description is the reason alone.
    explicit ReadableFile(const std::string& path, ReadLimits limits = {});
    ~ReadableFile() { Close(); }
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // Reads up to size bytes: their count, 0 at the end; throws Error 75
    // with the reason on a read failure or when the file outgrows the limit.
    std::size_t Read(char* buffer, std::size_t size);
    void Close() noexcept;
    // The size the file had when it was opened.
    std::uint64_t SizeWhenOpened() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t left_ = kNoLimit;  // bytes still within the limit
    std::uint64_t size_ = 0;
};

// The reason given for a file over its limit.
std::string TooLargeReason(std::uint64_t maxBytes);

// The whole content of a regular file.
std::string ReadAll(const std::string& path, ReadLimits limits = {});

// What tells one file from another: its device and inode, and when its
// content last changed (a freed inode soon becomes another file's).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct ::stat& info);

// A file being written beside its name: not visible under any name until
// it is published (where the file system allows, it has no name at all
// until then, so that not even a SIGKILL leaves it behind). Dropped
// unpublished, it is removed. Every failure throws Error (70 no permission,
// 75 otherwise) with the reason.
class NewFile {
public:
    // The file's permission bits are at most those given, from its creation
    // on (created 0666 less the umask, within them): a file made from
    // another passes the source's, so that it is never readable to more
    // than its source is.
    explicit NewFile(const std::string& path, unsigned permissions = 07777);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void Write(std::string_view bytes);
    // Renames the file over the path. A path that names something other
    // than a regular file, or a link to one, is refused; a regular file's
    // permissions carry over, within those given at creation, or it is not
    // replaced.
    void Replace();
    // Gives the file the path in place of whatever stood there: a file, a
    // link or a FIFO at the path goes once the new file takes its place (a
    // failure leaves it), and the new file keeps its own permissions (those
    // given at creation, less the umask). A folder at the path is refused.
    void Supersede();
    // Gives the file the path only if the path is free (a link at it counts
    // as taken); false, and the file unpublished, when it is taken.
    bool PublishIfFree();
    // Gives the file the path only if the path is free (a link at it counts
    // as taken), otherwise the first free one of "NAME.1.EXT" to
    // "NAME.99.EXT" beside it; returns the path it got.
    std::string PublishNew();
    // The file's identity, which stays its own under any name.
    FileIdentity Identity() const;

private:
    void Finish();
    void Link(const std::string& name);
    void RenameOverPath();
    // Gives the flushed file the name if it is free; false when taken.
    bool TakeFreeName(const std::string& name);

    std::string path_;
    unsigned permissions_;
    int fd_ = -1;
    std::string named_;  // the temporary file's name; empty while it has none
    int pending_ = -1;
};

// Replaces (or creates) the file with the bytes, as NewFile::Replace.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Whether two paths name the same existing file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The permission bits of the file at the path (through links); owner only
// (0600) when they cannot be read, for a file made from it.
unsigned PermissionsOf(const std::string& path);

// The text of an errno value, for messages.
std::string Reason(int errorNumber);

// Removes the files that are being written at this moment. Safe in a
// signal handler: a program that ends on a signal calls it so that no
// half-written file stays behind.
void RemovePendingFiles() noexcept;

// Registers a path for RemovePendingFiles (a file, or an empty folder that
// is removed after the files), until Forget is called with the handle.
// Returns -1 when every slot is taken; the path then is not removed.
int RememberPending(const std::string& path) noexcept;
void ForgetPending(int handle) noexcept;

}  // namespace kestwick::files
