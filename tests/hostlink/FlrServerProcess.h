// Runs flr-server as a process of its own on a free loopback port (it is
// started with port 0 and says which port it got) and collects what it
// writes to standard error: all of it, or, to show a log nobody reads, only
// up to the line that names the port (then the pipe is left unread until
// Resume, or closed).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace kestwick::test {

class FlrServerProcess {
public:
    enum class LogReader { Drains, Stalls, Leaves };

    explicit FlrServerProcess(std::vector<std::string> options, LogReader reader = LogReader::Drains)
        : readerMode_(reader) {
        std::vector<std::string> args = {KESTWICK_FLR_SERVER, "--listen", "127.0.0.1:0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        int pipe[2];
        if (::pipe(pipe) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (spawned != 0) {
            ::close(pipe[0]);
            throw std::runtime_error("flr-server did not start");
        }
        reader_ = std::thread([this, fd = pipe[0]] { Drain(fd); });

        // The first line names the address; the wait is for that event.
        static constexpr std::string_view kListening = "listening on 127.0.0.1:";
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            const std::size_t at = log_.find(kListening);
            return ended_ || (at != std::string::npos && log_.find('\n', at) != std::string::npos);
        });
        const std::size_t at = log_.find(kListening);
        if (at == std::string::npos) {
            lock.unlock();
            Stop();
            throw std::runtime_error("flr-server did not listen: " + Log());
        }
        port_ = static_cast<uint16_t>(std::stoi(log_.substr(at + kListening.size())));
        changed_.notify_all();
    }

    ~FlrServerProcess() { Stop(); }
    FlrServerProcess(const FlrServerProcess&) = delete;
    FlrServerProcess& operator=(const FlrServerProcess&) = delete;

    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }

    // A stalled reader reads on from now on.
    void Resume() {
        std::lock_guard lock(mutex_);
        readerMode_ = LogReader::Drains;
        changed_.notify_all();
    }

    // Sends the signal and waits for the process; gives its exit status
    // (-1 when it did not exit normally).
    int Stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            Resume();
            ::kill(pid_, signal);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (reader_.joinable()) reader_.join();
        return status_;
    }

    std::string Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // Whether the log holds the text within the time: the server writes its
    // log through a pipe that a thread of the test drains.
    bool LogShows(std::string_view text, std::chrono::milliseconds time = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, time, [&] { return ended_ || log_.find(text) != std::string::npos; }) &&
               log_.find(text) != std::string::npos;
    }

private:
    void Drain(int fd) {
        char buffer[4096];
        for (;;) {
            {
                // A reader that is not to drain stops once the port is named.
                std::unique_lock lock(mutex_);
                if (port_ != 0 && readerMode_ == LogReader::Leaves) break;
                changed_.wait(lock, [&] { return port_ == 0 || readerMode_ != LogReader::Stalls; });
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                break;
            }
            log_.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        ::close(fd);
    }

    LogReader readerMode_;
    pid_t pid_ = 0;
    int status_ = -1;
    uint16_t port_ = 0;  // guarded by mutex_ once the reader runs
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string log_;
    bool ended_ = false;
};

}  // namespace kestwick::test
