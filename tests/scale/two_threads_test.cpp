// Two host threads at the same time, each with its own stand-in host and
// magazines: each thread's registries hold only its own tools and its
// counters count only its own objects, while the other thread works; and
// against one host computer they take turns at its items.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <kestwick/host/lunet.h>
#include "common/TraceModules.h"
#include "sim/flr/InProcessLunet.h"
#include "sim/flr/SampleTools.h"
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

// One host computer for the process, served one call at a time.
struct SharedHostComputer {
    sim::TempFolder folder;
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(
        sim::HostComputerOptions{folder.Path() + "/tools", folder.Path() + "/exchange", 0});
    std::mutex mutex;

    SharedHostComputer() { sim::StoreSampleTools(*computer); }
    template <class Work>
    auto Locked(Work&& work) {
        const std::lock_guard lock(mutex);
        return work(*computer);
    }
    std::vector<std::string> Pokes(const std::string& item) {
        return Locked([&](sim::HostComputer& c) {
            std::vector<std::string> values;
            for (const auto& poke : c.Pokes()) {
                if (poke.item == item) values.push_back(poke.value);
            }
            return values;
        });
    }
};

// A thread's data-link control to the shared host computer: each call under
// the host computer's lock; the pokes it took noted for the thread's checker.
class SharedLunet : public host::lunet {
public:
    SharedLunet(SharedHostComputer& shared, const std::shared_ptr<sim::Faults>& faults,
                std::vector<sim::HostComputer::Poked>& pokes)
        : shared_(shared), inner_(shared.computer, faults), pokes_(pokes) {}

    std::string ServiceTopic() const override {
        return Call([&] { return inner_.ServiceTopic(); });
    }
    void SetServiceTopic(const std::string& value) override {
        Call([&] { inner_.SetServiceTopic(value); });
    }
    std::string Item() const override {
        return Call([&] { return inner_.Item(); });
    }
    void SetItem(const std::string& value) override {
        Call([&] { inner_.SetItem(value); });
    }
    int32_t Action() const override {
        return Call([&] { return inner_.Action(); });
    }
    void SetAction(int32_t value) override {
        Call([&] {
            inner_.SetAction(value);
            if (value == host::kLunetPoke) pokes_.push_back({inner_.Item(), inner_.Value()});
        });
    }
    std::string Value() const override {
        return Call([&] { return inner_.Value(); });
    }
    void SetValue(const std::string& value) override {
        Call([&] { inner_.SetValue(value); });
    }
    int32_t LastError() const override {
        return Call([&] { return inner_.LastError(); });
    }

private:
    template <class Work>
    auto Call(Work&& work) const -> decltype(work()) {
        const std::lock_guard lock(shared_.mutex);
        return work();
    }

    SharedHostComputer& shared_;
    sim::InProcessLunet inner_;
    std::vector<sim::HostComputer::Poked>& pokes_;
};

struct Magazine {
    std::vector<std::string> violations;
    std::vector<int32_t> errors;          // of the container
    std::string placed;                   // the tool in place 1 after the request
    std::size_t requestsSeenWaiting = 0;  // T_DATA_H pokes while this one waited
    int16_t stateWaiting = 0;
};

// The steps of two magazines on two threads, one step at a time, so that
// each waits while the other holds its turn.
void Take(SharedHostComputer& shared, std::barrier<>& steps, bool first, Magazine& result) {
    auto faults = std::make_shared<sim::Faults>();
    faults->Declare(sim::kLunetFaultPoints);
    std::vector<sim::HostComputer::Poked> pokes;
    const ShiftScene::Link link{[&] { return std::make_shared<SharedLunet>(shared, faults, pokes); }, &pokes};
    {
        ShiftScene s(1, 99, &link);
        const auto step = [&](bool mine, auto&& work) {
            if (mine) work();
            steps.arrive_and_wait();
        };
        // The first requests and has poked; the second requests and waits
        // while the first holds its turn; then each gets its reply.
        step(first, [&] { s.Select(0, "DRILL_8", 1); });
        step(!first, [&] {
            s.Select(0, "MILL_20", 1);
            s.Run(2000);
            result.requestsSeenWaiting = shared.Pokes("T_DATA_H").size();
            result.stateWaiting = s.magazines[0].container->State();
        });
        step(first, [&] { s.Settle(); });
        step(!first, [&] { s.Settle(); });
        result.placed = s.magazines[0].container->StubAt(1) ? s.magazines[0].container->StubAt(1)->HeldToolId() : "";
        // Each reports a loaded tool; the second's report fails at the
        // host computer while the first's waits for its answer.
        step(first, [&] {
            s.Load(0, 5, "T_FIRST", 1);
            s.Run(ShiftScene::kTickMs);
        });
        step(!first, [&] {
            shared.Locked([](sim::HostComputer& c) { c.Faults().failJobs = true; });
            s.Load(0, 5, "T_SECOND", 1);
            s.Run(ShiftScene::kTickMs);
        });
        step(first, [&] { s.Settle(); });
        step(!first, [&] { s.Settle(); });
        for (const auto& entry : s.host.Trace().Errors(trace::kRPCContainer)) result.errors.push_back(entry.code);
        s.Finish();
        result.violations = s.checker.Violations();
    }
}

TEST(TwoThreads, MagazinesAgainstOneHostComputerTakeTurns) {
    SharedHostComputer shared;
    std::barrier steps(2);
    Magazine first;
    Magazine second;
    {
        std::jthread one([&] { Take(shared, steps, true, first); });
        std::jthread two([&] { Take(shared, steps, false, second); });
    }
    EXPECT_EQ(second.requestsSeenWaiting, 1u);
    EXPECT_EQ(second.stateWaiting, 1);
    EXPECT_EQ(first.placed, "DRILL_8");
    EXPECT_EQ(second.placed, "MILL_20");
    EXPECT_THAT(shared.Pokes("T_DATA_H"), ::testing::ElementsAre("-|26|DRILL_8,1", "-|26|MILL_20,1"));
    const std::vector<std::string> reports = shared.Pokes("R_DATA_H");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].starts_with("-|27|T_FIRST,1|"));
    EXPECT_TRUE(reports[1].starts_with("-|27|T_SECOND,1|"));
    EXPECT_THAT(first.errors, ::testing::IsEmpty()) << "the first report is told its own success";
    EXPECT_THAT(second.errors, ::testing::ElementsAre(211));
    for (const Magazine* magazine : {&first, &second}) EXPECT_THAT(magazine->violations, ::testing::IsEmpty());
}

}  // namespace
}  // namespace kestwick::test
