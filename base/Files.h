// Files as the component reads and writes them: only regular files are read
// (a FIFO or device never blocks the caller), and a file is replaced by
// writing a new file beside it and renaming that over it, so that a link is
// replaced rather than written through and a failed write leaves the old
// file as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestwick::files {

// A regular file open for reading; closed when the object goes.
class ReadableFile {
public:
    ReadableFile() = default;
    // Opens without blocking, then checks that the file is a regular one.
    // Throws Error (53 not found, 70 no permission, 75 otherwise) whose
    // description is the reason alone.
    explicit ReadableFile(const std::string& path);
    ~ReadableFile() { Close(); }
    ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // Reads up to size bytes: their count, 0 at the end; throws Error 75
    // with the reason on a read failure.
    std::size_t Read(char* buffer, std::size_t size);
    void Close() noexcept;

private:
    int fd_ = -1;
};

// The whole content of a regular file.
std::string ReadAll(const std::string& path);

// Replaces (or creates) the file with the bytes: writes them to a new file
// in the same folder and renames it over the path. A path that names
// something other than a regular file, or a link to one, is refused. Throws
// Error (70 no permission, 75 otherwise) with the reason.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Replaces the file as ReplaceFile does, with the bytes that write hands to
// the sink it is given, piece by piece, so that a large content need not be
// held whole. What write throws fails the replacement.
using ByteSink = std::function<void(std::string_view)>;
void ReplaceFileWith(const std::string& path, const std::function<void(const ByteSink&)>& write);

// Whether two paths name the same existing file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The text of an errno value, for messages.
std::string Reason(int errorNumber);

// Removes the files that ReplaceFile is writing at this moment. Safe in a
// signal handler: a program that ends on SIGINT or SIGTERM calls it so that
// no half-written file stays behind.
void RemovePendingFiles() noexcept;

// Registers a path for RemovePendingFiles (a file, or an empty folder that
// is removed after the files), until Forget is called with the handle.
// Returns -1 when every slot is taken; the path then is not removed.
int RememberPending(const std::string& path) noexcept;
void ForgetPending(int handle) noexcept;

}  // namespace kestwick::files
