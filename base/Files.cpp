#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <kestwick/base/Error.h>
#include "base/FileCalls.h"

namespace kestwick::files {

namespace {

std::atomic<const CallHooks*> installedHooks{nullptr};

// Whether installed hooks fail the call; errno is set to their error then.
bool Fails(Call call) {
    const CallHooks* hooks = installedHooks.load(std::memory_order_acquire);
    if (hooks == nullptr) [[likely]]
        return false;
    const int failure = hooks->failure(call, hooks->context);
    if (failure == 0) return false;
    errno = failure;
    return true;
}

// The writer's system calls, each of which the hooks can fail.
namespace sys {
int OpenUnnamed(const std::string& folder, mode_t mode) {
    return Fails(Call::OpenUnnamed) ? -1 : ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}
int OpenNamed(const std::string& path, mode_t mode) {
    return Fails(Call::OpenNamed) ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}
ssize_t Write(int fd, std::string_view bytes) {
    return Fails(Call::Write) ? -1 : ::write(fd, bytes.data(), bytes.size());
}
int Fsync(int fd) { return Fails(Call::Fsync) ? -1 : ::fsync(fd); }
int Fchmod(int fd, mode_t mode) { return Fails(Call::Fchmod) ? -1 : ::fchmod(fd, mode); }
int LinkOpenFile(int fd, const std::string& name) {
    return Fails(Call::LinkOpenFile) ? -1 : ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
}
int LinkByName(const std::string& from, const std::string& to, int flags) {
    return Fails(Call::LinkByName) ? -1 : ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}
int RenameNoReplace(const std::string& from, const std::string& to) {
    return Fails(Call::RenameNoReplace) ? -1
                                        : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}
int Rename(const std::string& from, const std::string& to) {
    return Fails(Call::Rename) ? -1 : ::rename(from.c_str(), to.c_str());
}
int Unlink(const std::string& path) { return Fails(Call::Unlink) ? -1 : ::unlink(path.c_str()); }
}  // namespace sys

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

// Files of the folder that can be written without a name: their
// content is reached for linking through /proc.
bool CanLinkUnnamed() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives an unnamed file a name; fails (errno set) when the name is taken.
// An empty path links the open file itself, which needs no lookup through
// /proc; kernels that allow it only with CAP_DAC_READ_SEARCH refuse it with
// ENOENT, and the file is then reached through /proc.
int LinkUnnamed(int fd, const std::string& name) {
    if (sys::LinkOpenFile(fd, name) == 0) return 0;
    if (errno != ENOENT) return -1;
    return sys::LinkByName("/proc/self/fd/" + std::to_string(fd), name, AT_SYMLINK_FOLLOW);
}

// "NAME.n.EXT" beside "NAME.EXT" (or "NAME.n" beside a name without one).
std::string NumberedPath(const std::string& path, int number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    const std::string tag = "." + std::to_string(number);
    if (dot == std::string::npos || dot <= nameStart) return path + tag;
    return path.substr(0, dot) + tag + path.substr(dot);
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = sys::Write(fd, bytes);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ThrowErrno(written < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

const CallHooks* InstallCallHooks(const CallHooks* hooks) noexcept { return installedHooks.exchange(hooks); }

std::string Reason(int errorNumber) { return std::strerror(errorNumber); }

std::string TooLargeReason(std::uint64_t maxBytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
    const std::string size =
        maxBytes % kMiB == 0 ? std::to_string(maxBytes / kMiB) + " MiB" : std::to_string(maxBytes) + " Bytes";
    return "Datei größer als " + size;
}

ReadableFile::ReadableFile(const std::string& path, ReadLimits limits) : left_(limits.maxBytes) {
    RequirePath(path);
    // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (limits.followLinks ? 0 : O_NOFOLLOW));
    if (fd_ < 0 && errno == ELOOP && !limits.followLinks) ThrowError(err::kPermissionDenied, "Datei ist ein Verweis");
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
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (size_ > limits.maxBytes) {
        Close();
        ThrowError(err::kPathFileAccess, TooLargeReason(limits.maxBytes));
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int failure = errno;
        Close();
        ThrowErrno(failure);
    }
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_), left_(other.left_), size_(other.size_) {
    other.fd_ = -1;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        left_ = other.left_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

std::size_t ReadableFile::Read(char* buffer, std::size_t size) {
    if (fd_ < 0) ThrowError(err::kPathFileAccess, Reason(EBADF));
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ThrowError(err::kPathFileAccess, Reason(errno));
        const auto bytes = static_cast<std::size_t>(count);
        // A file that grew past its limit after it was opened.
        if (bytes > left_) ThrowError(err::kPathFileAccess, "Datei wächst über ihre Grenze");
        if (left_ != kNoLimit) left_ -= bytes;
        return bytes;
    }
}

void ReadableFile::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Sized from the file when it was opened, with one byte more, so that the
// read that finds the end needs no more room; a file that grows (or tells
// no size, as some of /proc) doubles the room as it is read.
std::string ReadAll(const std::string& path, ReadLimits limits) {
    ReadableFile file(path, limits);
    constexpr std::size_t kLeastRoom = 4096;
    std::string content(file.SizeWhenOpened() == 0 ? kLeastRoom : file.SizeWhenOpened() + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) content.resize(content.size() * 2);
        const std::size_t count = file.Read(content.data() + used, content.size() - used);
        used += count;
        if (count == 0) {
            content.resize(used);
            return content;
        }
    }
}

NewFile::NewFile(const std::string& path, unsigned permissions) : path_(path), permissions_(permissions & 07777) {
    RequirePath(path);
    // A new file is no program: read and write at most.
    const unsigned created = permissions_ & 0666;
    if (CanLinkUnnamed()) {
        fd_ = sys::OpenUnnamed(FolderOf(path), created);
        if (fd_ >= 0) return;
        // EOPNOTSUPP and EISDIR: the file system has no unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR) ThrowErrno(errno);
    }
    named_ = TempPathBeside(path);
    pending_ = RememberPending(named_);
    fd_ = sys::OpenNamed(named_, created);
    if (fd_ < 0) {
        const int failure = errno;
        named_.clear();  // nothing of ours to remove
        ForgetPending(pending_);
        ThrowErrno(failure);
    }
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!named_.empty()) sys::Unlink(named_);
    ForgetPending(pending_);
}

void NewFile::Write(std::string_view bytes) {
    if (fd_ < 0) ThrowError(err::kPathFileAccess, Reason(EBADF));
    WriteAll(fd_, bytes);
}

// The content reaches the disk before the file gets its name, so that not
// even a crash of the machine leaves the name with half a file.
void NewFile::Finish() {
    if (fd_ < 0) ThrowError(err::kPathFileAccess, Reason(EBADF));
    if (sys::Fsync(fd_) != 0) ThrowErrno(errno);
}

// Gives the unnamed file a name; it fails when the name is taken.
void NewFile::Link(const std::string& name) {
    if (LinkUnnamed(fd_, name) != 0) ThrowErrno(errno);
}

void NewFile::Replace() {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) {
        // The old file's permissions carry over; a new file, and one that
        // replaces a link, gets the usual ones (0666 less the umask), as if
        // it were created in place. A link is asked where it leads only:
        // to anything but a regular file (or nothing) it is refused.
        // A file whose permissions cannot be carried over is not replaced:
        // the new one would be open to more than the old.
        if (S_ISREG(info.st_mode)) {
            if (sys::Fchmod(fd_, info.st_mode & permissions_) != 0) ThrowErrno(errno);
        } else if (!S_ISLNK(info.st_mode) || (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) {
            ThrowNotRegular();
        }
    }
    Finish();
    RenameOverPath();
}

void NewFile::Supersede() {
    Finish();
    // A free name is taken in one step; a taken one by renaming over it, so
    // that what stands there stays until the new file is in its place.
    if (named_.empty()) {
        if (LinkUnnamed(fd_, path_) == 0) return;
        if (errno != EEXIST) ThrowErrno(errno);
    }
    RenameOverPath();
}

// Renames the flushed file over the path.
void NewFile::RenameOverPath() {
    if (named_.empty()) {
        // rename needs a name to move: the unnamed file gets one beside.
        const std::string name = TempPathBeside(path_);
        const int handle = RememberPending(name);
        try {
            Link(name);
        } catch (...) {
            ForgetPending(handle);
            throw;
        }
        named_ = name;
        ForgetPending(pending_);
        pending_ = handle;
    }
    // rename replaces anything but a folder.
    if (sys::Rename(named_, path_) != 0) {
        if (errno == EISDIR) ThrowNotRegular();
        ThrowErrno(errno);
    }
    named_.clear();
}

bool NewFile::TakeFreeName(const std::string& name) {
    int result = 0;
    if (named_.empty()) {
        result = LinkUnnamed(fd_, name);
    } else {
        result = sys::RenameNoReplace(named_, name);
        if (result == 0) {
            named_.clear();
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system (or kernel) without the flag: link refuses a
            // taken name too. The temporary name then goes; should it stay,
            // the destructor tries again.
            result = sys::LinkByName(named_, name, 0);
            if (result == 0 && sys::Unlink(named_) == 0) named_.clear();
        }
    }
    if (result == 0) return true;
    if (errno != EEXIST) ThrowErrno(errno);
    return false;
}

bool NewFile::PublishIfFree() {
    Finish();
    return TakeFreeName(path_);
}

std::string NewFile::PublishNew() {
    Finish();
    constexpr int kLastNumber = 99;
    for (int number = 0; number <= kLastNumber; ++number) {
        std::string candidate = number == 0 ? path_ : NumberedPath(path_, number);
        if (TakeFreeName(candidate)) return candidate;
    }
    ThrowError(err::kPathFileAccess, "kein freier Name neben " + path_);
}

FileIdentity NewFile::Identity() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) ThrowErrno(fd_ < 0 ? EBADF : errno);
    return IdentityOf(info);
}

FileIdentity IdentityOf(const struct ::stat& info) {
    constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
    return {info.st_dev, info.st_ino,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosPerSecond + info.st_mtim.tv_nsec};
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    NewFile file(path);
    file.Write(bytes);
    file.Replace();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

unsigned PermissionsOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0600;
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
