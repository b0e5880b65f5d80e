// Fails the file writer's system calls for a test: as another file system
// refuses them, and one chosen call with an error of its own, so that a test
// can walk every call of an operation and fail each in turn.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "base/FileCalls.h"
#include "sim/files/TestFileSystems.h"

namespace kestwick::test {

class FileCallFaults {
public:
    explicit FileCallFaults(sim::FileSystem kind = sim::TestFileSystem())
        : kind_(kind), previous_(files::InstallCallHooks(&hooks_)) {}
    ~FileCallFaults() { files::InstallCallHooks(previous_); }
    FileCallFaults(const FileCallFaults&) = delete;
    FileCallFaults& operator=(const FileCallFaults&) = delete;

    // The call of that index (counted from 0 since the hooks were
    // installed) fails with the error.
    void FailCall(std::size_t index, int error) {
        failAt_ = index;
        error_ = error;
    }
    std::vector<files::Call> Calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    static int Failure(files::Call call, void* context) {
        auto& self = *static_cast<FileCallFaults*>(context);
        const std::lock_guard lock(self.mutex_);
        self.calls_.push_back(call);
        return self.calls_.size() - 1 == self.failAt_ ? self.error_ : sim::Refusal(self.kind_, call);
    }

    sim::FileSystem kind_;
    files::CallHooks hooks_{&FileCallFaults::Failure, this};
    const files::CallHooks* previous_;
    mutable std::mutex mutex_;
    std::vector<files::Call> calls_;
    std::size_t failAt_ = std::numeric_limits<std::size_t>::max();
    int error_ = 0;
};

// The call a run of FailEachCallInTurn fails.
struct FailedCall {
    std::size_t index = 0;
    files::Call call{};
};

// Runs the operation once as the file system makes its calls (failed is
// empty), then once for each call that run made with that call failing
// with EIO. Each run sets up its own files and checks them.
inline void FailEachCallInTurn(sim::FileSystem kind,
                               const std::function<void(const std::optional<FailedCall>& failed)>& run) {
    std::vector<files::Call> calls;
    {
        const FileCallFaults faults(kind);
        run(std::nullopt);
        calls = faults.Calls();
    }
    ASSERT_FALSE(calls.empty()) << "the operation wrote no file";
    for (std::size_t index = 0; index < calls.size(); ++index) {
        SCOPED_TRACE("call " + std::to_string(index) + " of " + std::to_string(calls.size()) + " failing");
        FileCallFaults faults(kind);
        faults.FailCall(index, EIO);
        run(FailedCall{index, calls[index]});
    }
}

// Whether a run's outcome fits the call it failed: a run without a failure
// succeeds, and a failed call is reported, but for the removal of a
// temporary name, whose failure leaves the file in its place.
inline void ExpectFailureReported(bool reported, const std::optional<FailedCall>& failed) {
    if (!failed) {
        EXPECT_FALSE(reported) << "nothing failed";
    } else if (!reported) {
        EXPECT_EQ(failed->call, files::Call::Unlink) << "a failed call unreported";
    }
}

}  // namespace kestwick::test
