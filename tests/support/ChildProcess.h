// Runs test code in a forked child process (for limits that must not touch
// the test program itself, such as RLIMIT_FSIZE) and waits for its end
// within a deadline.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kestwick::test {

// The child's exit status: what work returns (an exception gives 1); -1
// when the child did not end within the deadline, and it is then killed by
// its id and reaped.
template <class Work>
int RunInChild(Work&& work, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 1;
        try {
            status = work();
        } catch (...) {
        }
        ::_exit(status);
    }
    bool ended = false;
    if (const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0)); pidfd >= 0) {
        pollfd readable{pidfd, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&readable, 1, static_cast<int>(deadline.count()))) < 0 && errno == EINTR) {
        }
        ended = ready == 1;
        ::close(pidfd);
    }
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestwick::test
