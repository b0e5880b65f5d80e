/*
 * Every step that can fail ends in Fail, which throws, so a normal return means that the rename
 * took place. Until then the target keeps its old content.
 */
#include "sim/flr/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/Error.h"

namespace kestwick::sim {

namespace {

[[noreturn]] void Fail(const std::string& path) {
    ThrowError(err::kPathFileAccess, "Datei kann nicht geschrieben werden: " + path);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write took no bytes, so the same call is repeated. A short write drops
        // only what went out: 10 of 30 bytes leave 20.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) Fail(path);
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        Fail(path);
    }
}

}  // namespace kestwick::sim
