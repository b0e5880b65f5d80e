/*
 * Runs timer events in order of their due time on a virtual or a real clock. Advance, RunFor and
 * RunUntil all end in Run, which asks NextDue for the next timer, brings the clock to its time
 * with WaitUntil and fires it. The search starts afresh after each event, so timers that a handler
 * adds, closes or changes are taken into account.
 */
#include "sim/host/EventLoop.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

#include "sim/host/SimHostTimer.h"

namespace kestwick::sim {

EventLoop::EventLoop(Clock clock) : clock_(clock), start_(std::chrono::steady_clock::now()) {}

int64_t EventLoop::Now() const {
    if (clock_ == Clock::Virtual) return now_;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void EventLoop::Advance(int64_t ms) {
    if (clock_ != Clock::Virtual) throw std::logic_error("Advance needs the virtual clock");
    Run(ms, nullptr);
}

void EventLoop::RunFor(int64_t ms) { Run(ms, nullptr); }

bool EventLoop::RunUntil(const std::function<bool()>& done, int64_t ms) { return Run(ms, &done); }

std::vector<std::shared_ptr<SimHostTimer>> EventLoop::Timers() const {
    std::vector<std::shared_ptr<SimHostTimer>> live;
    for (const auto& weak : timers_) {
        auto timer = weak.lock();
        if (timer && !timer->Closed()) live.push_back(std::move(timer));
    }
    return live;
}

bool EventLoop::Run(int64_t ms, const std::function<bool()>* done) {
    if (ms < 0) throw std::invalid_argument("the loop cannot run backwards");
    // Subtracts instead of adding, so that the check itself cannot overflow.
    if (ms > std::numeric_limits<int64_t>::max() - Now()) throw std::invalid_argument("the loop cannot run that long");
    // A handler that ran the loop again would get events delivered into its
    // own call, which the host never does.
    if (running_) throw std::logic_error("the event loop is already running");
    running_ = true;
    // Clears running_ on each way out, also when a handler or done throws; otherwise the loop
    // would refuse to run again.
    struct Stop {
        bool& running;
        ~Stop() { running = false; }
    } stop{running_};

    const int64_t end = Now() + ms;
    for (;;) {
        // Returning here skips the final wait, so the virtual clock stays at the last event's
        // time.
        if (done && (*done)()) return true;
        auto [timer, due] = NextDue(end);
        if (!timer) break;
        WaitUntil(due);
        timer->Fire(due);  // the local reference keeps the timer alive through its handlers
    }
    WaitUntil(end);
    return false;
}

std::pair<std::shared_ptr<SimHostTimer>, int64_t> EventLoop::NextDue(int64_t end) {
    // After this the loop below can use each locked timer without a null check.
    std::erase_if(timers_, [](const std::weak_ptr<SimHostTimer>& weak) {
        const auto timer = weak.lock();
        return !timer || timer->Closed();
    });
    std::shared_ptr<SimHostTimer> next;
    int64_t nextDue = 0;
    for (const auto& weak : timers_) {
        auto timer = weak.lock();
        const auto due = timer->NextDue();
        // A timer due exactly at end still fires. With >= a later timer does not replace an
        // earlier one due at the same time: of two due at 500, the one added first is kept.
        if (!due || *due > end || (next && *due >= nextDue)) continue;
        next = std::move(timer);
        nextDue = *due;
    }
    return {next, nextDue};
}

void EventLoop::WaitUntil(int64_t time) {
    if (clock_ == Clock::Virtual) {
        // An overdue timer must not turn the clock back: with now_ at 100 and a due time of 80 it
        // stays at 100.
        now_ = std::max(now_, time);
    } else {
        std::this_thread::sleep_until(start_ + std::chrono::milliseconds(time));
    }
}

}  // namespace kestwick::sim
