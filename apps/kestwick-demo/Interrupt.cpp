/*
 * Blocks the termination signals in the calling thread, so that threads started later inherit the
 * mask, and leaves them to a detached thread waiting in sigwait. That thread removes the folder
 * last given to RemoveOnTermination and ends the process. folderMutex guards the path that both
 * sides share.
 */
#include "apps/kestwick-demo/Interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

namespace kestwick::demo {

namespace {

std::mutex folderMutex;
std::string folderToRemove;

sigset_t TerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

void TakeTerminationSignals() {
    const sigset_t signals = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) return;
        {
            const std::lock_guard lock(folderMutex);
            std::error_code ignored;
            if (!folderToRemove.empty()) std::filesystem::remove_all(folderToRemove, ignored);
        }
        // write and _exit go past stream buffers and exit handlers, as other threads may still be
        // running. SIGINT, number 2, gives status 130.
        static constexpr char kMessage[] = "kestwick-demo: interrupted\n";
        (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        ::_exit(128 + signal);
    }).detach();
}

void RemoveOnTermination(const std::string& folder) {
    const std::lock_guard lock(folderMutex);
    folderToRemove = folder;
}

}  // namespace kestwick::demo
