#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include <kestwick/base/Error.h>

namespace kestwick::files {

namespace {

[[noreturn]] void ThrowErrno(int errorNumber) {
    const int32_t number = errorNumber == ENOENT                           ? err::kFileNotFound
                           : errorNumber == EACCES || errorNumber == EPERM ? err::kPermissionDenied
                                                                           : err::kPathFileAccess;
    ThrowError(number, Reason(errorNumber));
}

[[noreturn]] void ThrowNotRegular() { ThrowError(err::kPathFileAccess, "keine reguläre Datei"); }

void RequirePath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) ThrowError(err::kFileNotFound, "ungültiger Pfad");
}

// Paths being written, for a signal handler: fixed slots, so that the
// handler reads them without allocating or locking.
constexpr std::size_t kSlots = 16;
constexpr std::size_t kMaxPath = 4096;
struct PendingSlot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    std::array<char, kMaxPath> path{};
};
std::array<PendingSlot, kSlots> pending;

// A name for a new file beside the target: a dot, the target's name (cut
// short, so that the name stays within the file system's limit) and a
// random tail.
std::string TempPathBeside(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    constexpr std::size_t kMaxNameKept = 64;
    if (name.size() > kMaxNameKept) name.resize(kMaxNameKept);
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tail(8, '0');
    for (char& c : tail) c = kDigits[random() % kDigits.size()];
    return folder + "." + name + "." + tail + ".tmp";
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ThrowErrno(written < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Forgets the pending path and removes the file unless it was renamed.
class PendingFile {
public:
    explicit PendingFile(std::string path) : path_(std::move(path)), handle_(RememberPending(path_)) {}
    ~PendingFile() {
        if (!kept_) ::unlink(path_.c_str());
        ForgetPending(handle_);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    void Keep() { kept_ = true; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int handle_;
    bool kept_ = false;
};

}  // namespace

std::string Reason(int errorNumber) { return std::strerror(errorNumber); }

ReadableFile::ReadableFile(const std::string& path) {
    RequirePath(path);
    // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) ThrowErrno(errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int failure = errno;
        Close();
        ThrowErrno(failure);
    }
    if (!S_ISREG(info.st_mode)) {
        Close();
        ThrowNotRegular();
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int failure = errno;
        Close();
        ThrowErrno(failure);
    }
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::size_t ReadableFile::Read(char* buffer, std::size_t size) {
    if (fd_ < 0) ThrowError(err::kPathFileAccess, Reason(EBADF));
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) ThrowError(err::kPathFileAccess, Reason(errno));
    }
}

void ReadableFile::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string ReadAll(const std::string& path) {
    ReadableFile file(path);
    std::string content;
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    for (;;) {
        const std::size_t used = content.size();
        content.resize(used + kChunk);
        const std::size_t count = file.Read(content.data() + used, kChunk);
        content.resize(used + count);
        if (count == 0) return content;
    }
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    RequirePath(path);
    struct stat info {};
    const bool existed = ::stat(path.c_str(), &info) == 0;
    if (existed && !S_ISREG(info.st_mode)) ThrowNotRegular();
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && !S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) ThrowNotRegular();
    // The old file's permissions carry over; a new file gets the usual ones
    // (0666 less the umask), as if it were created in place.
    const bool keepMode = existed && !S_ISLNK(link.st_mode);

    PendingFile temp(TempPathBeside(path));
    const int fd = ::open(temp.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        temp.Keep();  // nothing of ours to remove
        ThrowErrno(errno);
    }
    try {
        if (keepMode) ::fchmod(fd, info.st_mode & 07777);
        WriteAll(fd, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) ThrowErrno(errno);
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) ThrowErrno(errno);
    temp.Keep();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int RememberPending(const std::string& path) noexcept {
    if (path.size() >= kMaxPath) return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!pending[i].used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(pending[i].path.data(), path.c_str(), path.size() + 1);
        pending[i].ready.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void ForgetPending(int handle) noexcept {
    if (handle < 0 || static_cast<std::size_t>(handle) >= kSlots) return;
    pending[static_cast<std::size_t>(handle)].ready.store(false);
    pending[static_cast<std::size_t>(handle)].used.store(false);
}

void RemovePendingFiles() noexcept {
    // Files first, then folders: a folder goes only once it is empty.
    for (PendingSlot& slot : pending) {
        if (slot.ready.load()) ::unlink(slot.path.data());
    }
    for (PendingSlot& slot : pending) {
        if (slot.ready.load()) ::rmdir(slot.path.data());
    }
}

}  // namespace kestwick::files
