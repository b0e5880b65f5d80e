// The walks write thousands of small files, each flushed to its disk; on a
// memory file system that costs nothing. A TMPDIR set by the caller wins.
#include <unistd.h>

#include <cstdlib>

namespace {

const bool kInMemory = [] {
    if (std::getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 0);
    return true;
}();

}  // namespace
