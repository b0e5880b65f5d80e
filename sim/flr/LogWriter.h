// Writes log lines to a descriptor on a thread of its own, so that a reader
// that is slow, stalled or gone never holds up the callers: lines wait in a
// bounded queue, lines that do not fit are dropped and counted, and the
// count is written once the queue has drained. The descriptor is never
// switched to non-blocking (it may be shared with the parent process);
// the thread waits until it can take a write before it writes. A write
// that fails (a reader gone) ends the writing: later lines are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "sim/flr/Socket.h"

namespace kestwick::sim {

class LogWriter {
public:
    // Bytes of lines that may wait at once.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{256} * 1024;
    // How long the end waits for the lines still queued.
    static constexpr std::chrono::milliseconds kFinalWait{1000};

    // Each line is written as prefix, line, LF. The descriptor is not owned
    // and must stay open until the writer is gone. Throws std::runtime_error.
    LogWriter(int fd, std::string prefix);
    // Writes what it can within kFinalWait, then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues the line (without its LF); never waits for the descriptor.
    void Write(const std::string& line) noexcept;

private:
    void Run();
    // Writes the bytes as the descriptor takes them; false when it failed,
    // or the end came and its wait passed.
    bool WriteOut(const std::string& bytes);

    int fd_;
    std::string prefix_;
    Fd wake_;  // readable once the end has come
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::string> lines_;
    std::size_t queuedBytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool ending_ = false;
    std::chrono::steady_clock::time_point endBy_;
    std::thread thread_;
};

}  // namespace kestwick::sim
