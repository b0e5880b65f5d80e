/*
 * Runs simulated host timers on a virtual clock, where time moves only when a test advances the
 * loop, so long waits cost nothing and due times are exact. Start connects a logging handler and
 * switches the timer on; Advance or RunUntil then fires what falls due, and each event is noted
 * with its label and the loop time. Most tests compare that log with expected times. The rest
 * cover what a handler may do during its event, which timers the loop still lists, and which runs
 * it refuses.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <kestwick/base/Event.h>
#include "sim/host/EventLoop.h"
#include "sim/host/Faults.h"
#include "sim/host/SimHostTimer.h"

namespace kestwick::sim {
namespace {

struct Firing {
    std::string timer;
    int64_t at;
    bool operator==(const Firing&) const = default;
};

// GoogleTest finds this by argument lookup and prints a failed comparison as A@300 instead of raw
// bytes.
void PrintTo(const Firing& firing, std::ostream* out) { *out << firing.timer << "@" << firing.at; }

// Timers on a virtual clock whose events are logged with the loop time.
class Timers : public ::testing::Test {
protected:
    struct Handler {
        Timers* test;
        std::string label;
        std::function<void()> then;
        void OnTimer() {
            // Logged before then runs, so the event counts even if then throws or destroys the
            // timer.
            test->firings.push_back({label, test->loop->Now()});
            if (then) then();
        }
    };

    // A timer of the given interval, switched on now; then runs after each event.
    std::shared_ptr<SimHostTimer> Start(const std::string& label, int32_t interval, std::function<void()> then = {}) {
        auto timer = SimHostTimer::Create(loop, faults);
        timer->SetName(label);
        auto handler = std::make_shared<Handler>(Handler{this, label, std::move(then)});
        connections.push_back(timer->OnTimer.Connect(handler, &Handler::OnTimer));
        // The fixture owns the handler, not the timer, so it survives a handler that destroys its
        // own timer in mid-event.
        handlers.push_back(handler);
        // Set before switching on, so the count starts with the intended interval.
        timer->SetInterval(interval);
        timer->SetEnabled(true);
        return timer;
    }

    int Count(const std::string& label) const {
        int n = 0;
        for (const auto& firing : firings) n += firing.timer == label;
        return n;
    }

    // The loop and the faults are declared ahead of the connections and handlers, so they are
    // destroyed after them.
    std::shared_ptr<EventLoop> loop = std::make_shared<EventLoop>();
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::vector<Firing> firings;
    std::vector<std::shared_ptr<Handler>> handlers;
    std::vector<Connection> connections;
};

TEST_F(Timers, FireAtMultiplesOfTheirIntervalsInTimeOrder) {
    auto a = Start("A", 300);
    auto b = Start("B", 500);
    // One millisecond short of A's first event. The next step of 1201 ends exactly at 1500, and
    // events due at the end of a step still belong to it.
    loop->Advance(299);
    EXPECT_TRUE(firings.empty());
    loop->Advance(1201);
    // At 1500 both are due: the one made first fires first.
    EXPECT_EQ(firings,
              (std::vector<Firing>{
                  {"A", 300}, {"B", 500}, {"A", 600}, {"A", 900}, {"B", 1000}, {"A", 1200}, {"A", 1500}, {"B", 1500}}));
    EXPECT_EQ(loop->Now(), 1500);
}

TEST_F(Timers, ThirtySecondTimeOutAmongPollsFiresOnce) {
    auto poll = Start("poll", 500);
    auto timeOut = Start("timeOut", 30000);
    loop->Advance(30000);
    // 30000 / 500 = 60, counting the poll due at 30000 itself. The poll timer was made first, so
    // it fires first there and the time-out is the last entry.
    EXPECT_EQ(Count("poll"), 60);
    EXPECT_EQ(Count("timeOut"), 1);
    EXPECT_EQ(firings.back(), (Firing{"timeOut", 30000}));
}

// A 500-ms timer switched on at 0 is changed at 300; its events up to 1500.
struct RestartCase {
    const char* name;
    std::function<void(SimHostTimer&)> change;
    std::vector<int64_t> times;
};

class TimerChangedAt300 : public Timers, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(TimerChangedAt300, CountsFromTheChange) {
    auto timer = Start("T", 500);
    loop->Advance(300);
    // Applied between events, 200 ms before the first would have been due.
    GetParam().change(*timer);
    // 300 + 1200 = 1500, so times later than that don't appear in the expected lists.
    loop->Advance(1200);
    std::vector<int64_t> times;
    for (const auto& firing : firings) times.push_back(firing.at);
    EXPECT_EQ(times, GetParam().times);
}

// A restart counts from 300: an interval of 500 gives 800 and 1300, and 400 gives 700, 1100 and
// 1500. Setting the same interval again restarts too, whereas switching on a timer that is already
// on leaves the count alone and gives 500, 1000 and 1500. An interval of 0 silences a timer even
// while it is on.
INSTANTIATE_TEST_SUITE_P(
    Timers, TimerChangedAt300,
    ::testing::Values(
        RestartCase{"SameIntervalAgainRestarts", [](SimHostTimer& timer) { timer.SetInterval(500); }, {800, 1300}},
        RestartCase{"ShorterInterval", [](SimHostTimer& timer) { timer.SetInterval(400); }, {700, 1100, 1500}},
        RestartCase{"OffAndOnRestarts",
                    [](SimHostTimer& timer) {
                        timer.SetEnabled(false);
                        timer.SetEnabled(true);
                    },
                    {800, 1300}},
        RestartCase{"OnWhileOnKeepsTheCount", [](SimHostTimer& timer) { timer.SetEnabled(true); }, {500, 1000, 1500}},
        RestartCase{"Off", [](SimHostTimer& timer) { timer.SetEnabled(false); }, {}},
        RestartCase{"IntervalZero", [](SimHostTimer& timer) { timer.SetInterval(0); }, {}},
        RestartCase{"IntervalWhileOff",
                    [](SimHostTimer& timer) {
                        // The later interval must not switch the timer back on.
                        timer.SetEnabled(false);
                        timer.SetInterval(100);
                    },
                    {}},
        RestartCase{"ClosedThenOn",
                    [](SimHostTimer& timer) {
                        // Closing is final: the two calls after it are accepted without an error
                        // but bring no events.
                        timer.Close();
                        timer.SetEnabled(true);
                        timer.SetInterval(100);
                    },
                    {}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(Timers, NewTimerIsOffUntilSwitchedOn) {
    auto timer = SimHostTimer::Create(loop, faults);
    timer->SetInterval(100);
    EXPECT_FALSE(timer->Enabled());
    // Off means no due time, even with an interval set.
    EXPECT_FALSE(timer->NextDue());
    loop->Advance(1000);
    timer->SetEnabled(true);
    // Counted from switching on at 1000, not from setting the interval at 0: 1000 + 100 = 1100.
    EXPECT_EQ(timer->NextDue(), 1100);
}

TEST_F(Timers, NegativeIntervalIsRefused) {
    auto timer = Start("T", 500);
    EXPECT_THROW(timer->SetInterval(-1), Error);
    // A refused value leaves the previous interval in place.
    EXPECT_EQ(timer->TimerInterval(), 500);
}

// What a handler does to its own timer on its n-th event (n from 1).
struct OwnTimerCase {
    const char* name;
    std::function<void(SimHostTimer&, int)> onEvent;
    std::vector<int64_t> times;  // within 3000 ms of a 500-ms timer
};

class HandlerChangesItsTimer : public Timers, public ::testing::WithParamInterface<OwnTimerCase> {};

TEST_P(HandlerChangesItsTimer, TakesEffectFromThatEvent) {
    std::shared_ptr<SimHostTimer> timer;
    int n = 0;
    // The lambda refers to timer before it is assigned. That works because events fire only inside
    // Advance, after Start has returned. The increment comes first, so the first event passes n =
    // 1.
    timer = Start("T", 500, [&] { GetParam().onEvent(*timer, ++n); });
    loop->Advance(3000);
    std::vector<int64_t> times;
    for (const auto& firing : firings) times.push_back(firing.at);
    EXPECT_EQ(times, GetParam().times);
}

// A change made in an event counts from that event's time. Lengthening to 1000 at 500 gives 1500
// and 2500, with 3500 beyond the run. Off and on again at 500 is next due at 1000, so repeating it
// every time causes no drift.
INSTANTIATE_TEST_SUITE_P(Timers, HandlerChangesItsTimer,
                         ::testing::Values(OwnTimerCase{"LongerInterval",
                                                        [](SimHostTimer& timer, int n) {
                                                            if (n == 1) timer.SetInterval(1000);
                                                        },
                                                        {500, 1500, 2500}},
                                           // The polling of an exchange: off, then interval and on again, every time.
                                           OwnTimerCase{"OffThenOnEveryTime",
                                                        [](SimHostTimer& timer, int) {
                                                            timer.SetEnabled(false);
                                                            timer.SetInterval(500);
                                                            timer.SetEnabled(true);
                                                        },
                                                        {500, 1000, 1500, 2000, 2500, 3000}},
                                           OwnTimerCase{"OffOnSecond",
                                                        [](SimHostTimer& timer, int n) {
                                                            if (n == 2) timer.SetEnabled(false);
                                                        },
                                                        {500, 1000}},
                                           OwnTimerCase{
                                               "CloseOnFirst", [](SimHostTimer& timer, int) { timer.Close(); }, {500}}),
                         [](const auto& testCase) { return testCase.param.name; });

TEST_F(Timers, HandlerMayDestroyItsOwnTimer) {
    std::shared_ptr<SimHostTimer> timer;
    // Drops the test's only pointer while the timer is firing, so the firing itself has to keep
    // the timer alive until the handler returns.
    timer = Start("T", 500, [&] { timer.reset(); });
    loop->Advance(2000);
    EXPECT_EQ(firings, (std::vector<Firing>{{"T", 500}}));
    // The loop lists timers without owning them: one that nobody holds disappears from it.
    EXPECT_TRUE(loop->Timers().empty());
}

// A and B are both due at 500; A fires first and acts on B.
struct OtherTimerCase {
    const char* name;
    std::function<void(std::shared_ptr<SimHostTimer>&)> onB;
};

class HandlerActsOnATimerDueWithIt : public Timers, public ::testing::WithParamInterface<OtherTimerCase> {};

TEST_P(HandlerActsOnATimerDueWithIt, TheOtherDoesNotFire) {
    std::shared_ptr<SimHostTimer> b;
    auto a = Start("A", 500, [&] {
        // In the Destroys case b is null from A's second event on, so the check is needed beyond
        // the first.
        if (b) GetParam().onB(b);
    });
    // Made after A, so A goes first when both are due at 500 and can still stop B. Events due at
    // one moment therefore can't be settled in advance; B's state has to be looked at again after
    // A's handler.
    b = Start("B", 500);
    loop->Advance(1500);
    // At 500, 1000 and 1500: acting on B doesn't disturb A's own count.
    EXPECT_EQ(Count("A"), 3);
    EXPECT_EQ(Count("B"), 0);
    // A timer switched off stays in the loop; a destroyed or closed one leaves it.
    EXPECT_EQ(loop->Timers().size(), b && !b->Closed() ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, HandlerActsOnATimerDueWithIt,
    ::testing::Values(OtherTimerCase{"Destroys", [](std::shared_ptr<SimHostTimer>& b) { b.reset(); }},
                      OtherTimerCase{"Closes", [](std::shared_ptr<SimHostTimer>& b) { b->Close(); }},
                      OtherTimerCase{"SwitchesOff", [](std::shared_ptr<SimHostTimer>& b) { b->SetEnabled(false); }}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(Timers, HandlerMayStartANewTimer) {
    std::shared_ptr<SimHostTimer> c;
    auto a = Start("A", 500, [&] {
        // C starts at 500 inside a running Advance and is picked up by that same run, first at 500
        // + 100 = 600. A's next event at 1000 lies beyond 800.
        if (!c) c = Start("C", 100);
    });
    loop->Advance(800);
    EXPECT_EQ(firings, (std::vector<Firing>{{"A", 500}, {"C", 600}, {"C", 700}, {"C", 800}}));
}

TEST_F(Timers, DestroyedOrClosedTimersLeaveTheLoop) {
    auto a = Start("A", 500);
    auto b = Start("B", 500);
    auto c = Start("C", 500);
    b.reset();
    c->Close();
    // Stops the test on failure, because the next line needs a first element.
    ASSERT_EQ(loop->Timers().size(), 1u);
    EXPECT_EQ(loop->Timers().front(), a);
    loop->Advance(500);
    EXPECT_EQ(firings, (std::vector<Firing>{{"A", 500}}));
}

TEST_F(Timers, HandlerCannotRunTheLoopAgain) {
    // The nested call throws, and the exception passes through the handler out of the outer
    // Advance. The loop must clear its running state on that way too, or the later Advance would
    // be refused as well.
    auto a = Start("A", 500, [&] { loop->Advance(10); });
    EXPECT_THROW(loop->Advance(500), std::logic_error);
    // The loop is usable again afterwards.
    handlers.front()->then = nullptr;
    loop->Advance(500);
    // One event logged before the throw and one from the second run.
    EXPECT_EQ(Count("A"), 2);
}

TEST_F(Timers, RunUntilStopsWhereTheConditionFirstHolds) {
    auto a = Start("A", 500);
    // The limit of 10000 is not used up: the condition is tested between events, and the clock
    // stops at A's third, at 1500.
    EXPECT_TRUE(loop->RunUntil([&] { return Count("A") == 3; }, 10000));
    EXPECT_EQ(loop->Now(), 1500);
    // A condition that already holds ends the run before the clock moves.
    EXPECT_TRUE(loop->RunUntil([] { return true; }, 10000));
    EXPECT_EQ(loop->Now(), 1500);
    // The limit is relative to the present time: 1500 + 1000 = 2500. A fires at 2000 and 2500 on
    // the way, which makes five.
    EXPECT_FALSE(loop->RunUntil([] { return false; }, 1000));
    EXPECT_EQ(loop->Now(), 2500);
    EXPECT_EQ(Count("A"), 5);
}

TEST(EventLoop, TestsCannotWaitOnTheRealClock) {
    // On the real clock Advance throws instead of sleeping; the default constructor gives the
    // virtual clock.
    EventLoop real(EventLoop::Clock::Real);
    EXPECT_THROW(real.Advance(1), std::logic_error);
    EventLoop virtualLoop;
    EXPECT_THROW(virtualLoop.Advance(-1), std::invalid_argument);
}

TEST(EventLoop, ARunPastTheEndOfTheClockIsRefused) {
    EventLoop loop;
    loop.Advance(1);
    // 1 plus the largest int64 would overflow. The run is refused before the clock moves, and the
    // largest step that fits, one less, then lands exactly on the end.
    EXPECT_THROW(loop.Advance(std::numeric_limits<int64_t>::max()), std::invalid_argument);
    EXPECT_EQ(loop.Now(), 1);
    loop.Advance(std::numeric_limits<int64_t>::max() - 1);
    EXPECT_EQ(loop.Now(), std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace kestwick::sim
