// A whole load (assign, prepare, start) with each host call it makes
// failing in turn: every failure is reported once, the proxy hears of it,
// nothing is thrown back, and releasing the handling leaves no reservation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The events of a load, in order.
enum class Stage { Assign, Prepare, Start };
constexpr Stage kStages[] = {Stage::Assign, Stage::Prepare, Stage::Start};

void Raise(const sim::SimHandlingProxy& proxy, Stage stage, const xmldom::Node& tool) {
    switch (stage) {
    case Stage::Assign: proxy.RaiseAssignePlaces(); return;
    case Stage::Prepare: proxy.RaisePrepareLoad(); return;
    case Stage::Start: proxy.RaiseStartLoad(tool); return;
    }
}

// Raises the load's events until one of them fails; true when all passed.
bool RunLoad(const sim::SimHandlingProxy& proxy, const xmldom::Node& tool) {
    for (const Stage stage : kStages) {
        Raise(proxy, stage, tool);
        if (!proxy.Calls().empty() && proxy.Calls().back().name == "SetError") return false;
    }
    return true;
}

// What a failure in each event reports: the event's own trap code, or the
// codes of the step that reported it. A failure inside the reservation is
// reported by it (30) and then by the assignment (25); one inside the
// mapping of the tool by the start (111); one of the tool's record by the
// start (114).
::testing::Matcher<std::vector<int32_t>> ReportsOf(Stage stage) {
    switch (stage) {
    case Stage::Assign: return AnyOf(ElementsAre(20), ElementsAre(30, 25));
    case Stage::Prepare: return ElementsAre(100);
    case Stage::Start: return AnyOf(ElementsAre(110), ElementsAre(111), ElementsAre(114));
    }
    return IsEmpty();
}

struct HostCall {
    std::string name;
    int64_t n;    // the n-th call of that name
    Stage stage;  // the event that makes it
};

// Every host call of a clean load, with the event that makes it.
std::vector<HostCall> CallsOfALoad() {
    std::vector<HostCall> calls;
    InFreshScene<HandlingScene>([&](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        const xmldom::Document tool = ToolDocument("DRILL_8", 1);
        s.host.Faults().ResetCounts();
        std::map<std::string, int64_t> counted;
        for (const Stage stage : kStages) {
            Raise(*proxy, stage, tool.documentElement());
            for (const auto& point : sim::kHostFaultPoints) {
                const std::string name(point.name);
                for (int64_t& n = counted[name]; n < s.host.Faults().Calls(name);) calls.push_back({name, ++n, stage});
            }
        }
        EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone");
    });
    return calls;
}

TEST(LoadFaults, EachHostCallOfALoadFailingInTurn) {
    const auto calls = CallsOfALoad();
    ASSERT_GT(calls.size(), 50u);
    for (const HostCall& hostCall : calls) {
        const std::string& name = hostCall.name;
        const std::string what = name + " #" + std::to_string(hostCall.n);
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(7);
            const xmldom::Document tool = ToolDocument("DRILL_8", 1);
            s.host.Faults().Throw(name, Error(5, "Testfehler"), sim::FaultWhen::OnCall(hostCall.n));
            const bool loaded = RunLoad(*proxy, tool.documentElement());
            s.host.Faults().ClearAll();
            ASSERT_THAT(s.host.Faults().Injected(), ElementsAre(name)) << what;

            const auto codes = s.ReportCodes();
            if (loaded) {
                // Only a failed look at an old reservation is absorbed: the
                // reservation is made all the same. A failing trace line is
                // absorbed silently (nothing to report it to).
                if (name.starts_with("TraceService.")) {
                    EXPECT_THAT(codes, IsEmpty()) << what;
                } else {
                    EXPECT_THAT(codes, ElementsAre(40)) << what;
                }
                EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone") << what;
            } else {
                EXPECT_THAT(codes, ReportsOf(hostCall.stage)) << what;
                EXPECT_EQ(proxy->Calls().back().code, 2) << what;
                for (const auto& call : proxy->Calls()) {
                    EXPECT_NE(call.name, "StartLoadDone") << what;
                }
            }

            proxy->RaiseFreePlaces();
            EXPECT_THAT(s.Reservations(), IsEmpty()) << what;
            EXPECT_EQ(proxy->CallNames().back(), "PlacesFreed") << what;
            const bool inPlace = s.StubAt(7) != nullptr;
            const bool recorded = s.Views().GetViewIdCount() == 1;
            // A load that fails after its stub was filled (its StartLoadDone
            // among them) is undone.
            if (loaded) {
                EXPECT_TRUE(inPlace && recorded) << what << ": the tool is loaded";
            } else {
                EXPECT_FALSE(inPlace || recorded) << what << ": nothing of the load stays";
            }
        });
    }
}

}  // namespace
}  // namespace kestwick::test
