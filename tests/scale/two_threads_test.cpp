// Two host threads at the same time, each with its own stand-in host and
// two magazines: each thread's registries hold only its own tools and its
// counters count only its own objects, while the other thread works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "tests/scale/LiveObjects.h"
#include "tests/support/ShiftScene.h"

namespace kestwick::test {
namespace {

constexpr int kRounds = 20;

struct ThreadResult {
    std::vector<std::string> violations;
    std::vector<std::string> foreignRecords;  // records of the other thread's tools
    int32_t containersSeen = 0;
    LiveObjects atTheEnd;
};

void RunUntilQuiet(ShiftScene& s) {
    for (int tick = 0; tick < 1000 && (s.checker.ExchangeRuns() || s.checker.AnyMarkedRecord()); ++tick) {
        s.Run(ShiftScene::kTickMs);
    }
}

// A shift of its own on this thread; the barrier lets both threads meet
// after every round, so that they work at the same time.
void Shift(const std::string& prefix, std::barrier<>& rounds, ThreadResult& result) {
    {
        ShiftScene s(2, 99);
        result.containersSeen = InstanceCounter(Counted::RPCContainer);
        s.StoreTool(prefix + "F", 1);
        for (int round = 0; round < kRounds; ++round) {
            s.Select(round % 2, prefix + "F", 1);
            RunUntilQuiet(s);
            s.Load(round % 2, 10, prefix + "L" + std::to_string(round), 1);
            RunUntilQuiet(s);
            for (ViewId* record : s.checker.RegistryRecords()) {
                const auto* stub = dynamic_cast<const sim::SimPlaceAndToolStub*>(record->ToolStub().get());
                if (!stub || !stub->HeldToolId().starts_with(prefix))
                    result.foreignRecords.push_back(record->ViewName());
            }
            rounds.arrive_and_wait();
        }
        s.Finish();
        result.violations = s.checker.Violations();
    }
    result.atTheEnd = CountLiveObjects();
}

TEST(TwoThreads, EachKeepsItsOwnRegistryAndCounters) {
    std::barrier rounds(2);
    ThreadResult a;
    ThreadResult b;
    {
        std::jthread first([&] { Shift("A_", rounds, a); });
        std::jthread second([&] { Shift("B_", rounds, b); });
    }
    for (const ThreadResult* result : {&a, &b}) {
        EXPECT_THAT(result->violations, ::testing::IsEmpty());
        EXPECT_THAT(result->foreignRecords, ::testing::IsEmpty());
        EXPECT_EQ(result->containersSeen, 2);
        // Records go with their containers: nothing is left on the thread.
        EXPECT_EQ(result->atTheEnd, LiveObjects{});
    }
}

}  // namespace
}  // namespace kestwick::test
