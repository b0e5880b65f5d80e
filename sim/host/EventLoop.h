// The stand-in host's event loop: it raises the events of its timers on a
// clock that is either virtual (time moves only while a test runs the
// loop, so a 30-second time-out takes microseconds) or real (the demo:
// running the loop waits). Timers that fall due together fire in the
// order they were made. The loop holds its timers weakly: a timer that is
// destroyed or closed is dropped from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestwick::sim {

class SimHostTimer;

class EventLoop {
public:
    enum class Clock { Virtual, Real };

    explicit EventLoop(Clock clock = Clock::Virtual);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    Clock ClockKind() const { return clock_; }
    // Milliseconds since the loop was made.
    int64_t Now() const;

    // Raises every timer event that falls due within the next ms
    // milliseconds, in time order, and leaves the clock ms later. Virtual
    // clock only (std::logic_error otherwise), so that no test can wait.
    // A negative ms, or one that would take the clock past its range, is
    // refused with std::invalid_argument; so in RunFor and RunUntil.
    void Advance(int64_t ms);
    // The same on either clock; on the real clock it waits.
    void RunFor(int64_t ms);
    // Runs for at most ms milliseconds, until done() holds; done is asked
    // before the first and after every timer event, and the clock stops
    // where it first held. Gives whether it held.
    bool RunUntil(const std::function<bool()>& done, int64_t ms);

    // The timers that can still fire, in the order they were made.
    std::vector<std::shared_ptr<SimHostTimer>> Timers() const;

private:
    friend class SimHostTimer;
    void Add(std::weak_ptr<SimHostTimer> timer) { timers_.push_back(std::move(timer)); }

    bool Run(int64_t ms, const std::function<bool()>* done);
    // The timer due first at or before end, with its time; nothing if none.
    std::pair<std::shared_ptr<SimHostTimer>, int64_t> NextDue(int64_t end);
    void WaitUntil(int64_t time);

    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    int64_t now_ = 0;  // virtual clock only
    bool running_ = false;
    std::vector<std::weak_ptr<SimHostTimer>> timers_;
};

}  // namespace kestwick::sim
