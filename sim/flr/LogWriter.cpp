#include "sim/flr/LogWriter.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace kestwick::sim {

LogWriter::LogWriter(int fd, std::string prefix)
    : fd_(fd), prefix_(std::move(prefix)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_) throw std::runtime_error("no event descriptor for the log");
    thread_ = std::thread([this] { Run(); });
}

LogWriter::~LogWriter() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        endBy_ = std::chrono::steady_clock::now() + kFinalWait;
    }
    queued_.notify_one();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.Get(), &one, sizeof one);
    thread_.join();
}

void LogWriter::Write(const std::string& line) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        const std::size_t size = prefix_.size() + line.size() + 1;
        if (queuedBytes_ + size > kMaxQueuedBytes) {
            ++dropped_;
            return;
        }
        lines_.push_back(prefix_ + line + "\n");
        queuedBytes_ += size;
    } catch (...) {
        // Out of memory: the line is lost, the caller carries on.
        return;
    }
    queued_.notify_one();
}

bool LogWriter::WriteOut(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        int timeout = -1;
        {
            const std::lock_guard lock(mutex_);
            if (ending_) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(endBy_ - std::chrono::steady_clock::now());
                if (left.count() <= 0) return false;
                timeout = static_cast<int>(left.count());
            }
        }
        // The end's event is waited for only until it has come; after that
        // the wait is bounded by the time left.
        pollfd entries[2] = {{fd_, POLLOUT, 0}, {wake_.Get(), static_cast<short>(timeout < 0 ? POLLIN : 0), 0}};
        const int ready = ::poll(entries, 2, timeout);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0 || (entries[0].revents & (POLLOUT | POLLERR | POLLHUP)) == 0) continue;
        // A writable pipe or terminal takes PIPE_BUF bytes without blocking.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, PIPE_BUF);
        const ssize_t n = ::write(fd_, bytes.data() + written, chunk);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
    }
    return true;
}

void LogWriter::Run() {
    // A reader gone fails the write (EPIPE) rather than ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    bool writing = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return !lines_.empty() || dropped_ != 0 || ending_; });
        std::string bytes;
        while (!lines_.empty()) {
            bytes += lines_.front();
            lines_.pop_front();
        }
        queuedBytes_ = 0;
        if (bytes.empty() && dropped_ != 0) {
            // The queue has drained: the lines it had no room for are told.
            bytes = prefix_ + std::to_string(std::exchange(dropped_, 0)) + " log lines dropped\n";
        }
        if (bytes.empty()) return;  // ending, and nothing is left
        lock.unlock();
        if (writing) writing = WriteOut(bytes);
        lock.lock();
    }
}

}  // namespace kestwick::sim
