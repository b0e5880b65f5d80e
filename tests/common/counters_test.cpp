/*
 * Checks the per-thread counts of live objects and the trace lines LogInstanceCounter writes from
 * them. An InstanceCount member raises its count when the object around it is created or copied
 * and lowers it when that object ends. Tests that read a count directly do so on a fresh thread,
 * where it starts at 0.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/InstanceCounters.h"
#include "common/TraceModules.h"
#include "sim/host/FreshThread.h"
#include "tests/support/SimHostThread.h"

namespace kestwick {
namespace {

using test::RunWithSimHost;

// The member does all the counting; the struct adds nothing, so its implicit copy and assignment
// are what the tests exercise.
struct Container {
    InstanceCount<Counted::RPCContainer> count;
};

TEST(InstanceCount, FollowsLiveObjectsIncludingCopies) {
    sim::RunOnFreshThread([] {
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 0);
        std::optional<Container> first(std::in_place);
        {
            const Container copy = *first;
            EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 2);
            *first = copy;  // assignment creates no object
            EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 2);
        }
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 1);
        first.reset();
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 0);
        EXPECT_EQ(InstanceCounter(Counted::ViewId), 0);
    });
}

TEST(InstanceCount, IsKeptPerThread) {
    sim::RunOnFreshThread([] {
        const Container mine;
        // The inner thread reads 0 although an object is alive on the outer one, whose own count
        // is then read again.
        sim::RunOnFreshThread([] { EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 0); });
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 1);
    });
}

TEST(LogInstanceCounter, WritesOneLineForTheContainerStillBeingFreed) {
    const auto trace = RunWithSimHost([] {
        const Container a;
        const Container b;
        // Must run while a and b are alive: both are gone when the body ends, and with them the
        // count of 2.
        LogInstanceCounter();
    });
    EXPECT_EQ(trace->Lines(trace::kModGlobal),
              std::vector<std::string>{"modGlobal.LogInstanceCounter() RPCContainer InstanzCounter = (2)."});
    EXPECT_EQ(trace->Entries().size(), 1u);
}

TEST(LogInstanceCounter, WritesEveryNonZeroCounterInOrderWithoutAskingIsOn) {
    const auto trace = RunWithSimHost([] {
        // The objects are created in another order than the expected lines, so creation cannot
        // explain the order written: WzFromFLR comes second here and last there.
        const Container container;
        const InstanceCount<Counted::WzFromFLR> request;
        const InstanceCount<Counted::RPCHandlingWorker> worker1, worker2, worker3;
        const InstanceCount<Counted::RPCPlaceDataWorker> placeData;
        const InstanceCount<Counted::ViewId> record1, record2;
        LogInstanceCounter();
    });
    EXPECT_EQ(trace->Lines(trace::kModGlobal),
              (std::vector<std::string>{
                  "modGlobal.LogInstanceCounter() RPCContainer InstanzCounter = (1).",
                  "modGlobal.LogInstanceCounter() RPCHandlingWorker InstanzCounter = (3).",
                  "modGlobal.LogInstanceCounter() RPCPlaceDataWorker InstanzCounter = (1).",
                  "modGlobal.LogInstanceCounter() ViewId InstanzCounter = (2).",
                  "modGlobal.LogInstanceCounter() WzFromFLR InstanzCounter = (1).",
              }));
    EXPECT_EQ(trace->IsOnCalls(), 0);
}

TEST(LogInstanceCounter, WritesNothingWithoutLiveObjects) {
    const auto trace = RunWithSimHost([] {
        { const Container gone; }
        // The one object ended with its block, so its count is back at 0 and gives no line.
        LogInstanceCounter();
    });
    EXPECT_TRUE(trace->Entries().empty());
}

TEST(LogInstanceCounter, NeverFailsWithoutATraceService) {
    sim::RunOnFreshThread([] {
        const Container container;
        // The live object ensures that there is something to write when no trace service is there.
        EXPECT_NO_THROW(LogInstanceCounter());
    });
}

}  // namespace
}  // namespace kestwick
