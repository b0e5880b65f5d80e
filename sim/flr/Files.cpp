/*
 * Writes files through a temporary neighbour and reads them whole, and turns each failed system
 * call into a thrown error, so callers have no result to check. The write side needs its order of
 * fill, flush, close and rename, while the read side takes size and content from the same open
 * descriptor.
 */
#include "sim/flr/Files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <kestwick/base/Error.h>

namespace kestwick::sim {

namespace {

[[noreturn]] void Fail(const std::string& path) {
    ThrowError(err::kPathFileAccess, "Datei kann nicht geschrieben werden: " + path);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    // The temporary file shares the target's directory because rename cannot cross file systems;
    // mkstemp replaces the X characters in place with a unique ending.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) Fail(path);
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed on its own line so that the descriptor is released even when writing or flushing
    // failed.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        Fail(path);
    }
}

std::string ReadWholeFile(const std::string& path, bool followLinks) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    // With O_NOFOLLOW, open reports a link in the last step as ELOOP.
    if (fd < 0 && errno == ELOOP) ThrowError(err::kPermissionDenied, "Datei ist ein Verweis: " + path);
    if (fd < 0) ThrowError(err::kFileNotFound, "Datei nicht gefunden: " + path);
    std::string bytes;
    struct stat status {};
    bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (read) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (read && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A file that shrank after fstat gives 0 here and counts as unreadable; an empty file
            // skips the loop and gives an empty string.
            read = n > 0;
            if (read) done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!read) ThrowError(err::kFileNotFound, "Datei kann nicht gelesen werden: " + path);
    return bytes;
}

}  // namespace kestwick::sim
