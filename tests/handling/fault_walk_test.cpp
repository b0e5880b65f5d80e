// A whole load (assign, prepare, start) with each host call it makes
// failing in turn: every failure is reported once, the proxy hears of it,
// nothing is thrown back, and releasing the handling leaves no reservation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Raises the load's events until one of them fails; true when all passed.
bool RunLoad(const sim::SimHandlingProxy& proxy, const xmldom::Node& tool) {
    const auto failed = [&] { return !proxy.Calls().empty() && proxy.Calls().back().name == "SetError"; };
    proxy.RaiseAssignePlaces();
    if (failed()) return false;
    proxy.RaisePrepareLoad();
    if (failed()) return false;
    proxy.RaiseStartLoad(tool);
    return !failed();
}

// Every host call of a clean load, as (name, n-th call of that name).
std::vector<std::pair<std::string, int64_t>> CallsOfALoad() {
    std::vector<std::pair<std::string, int64_t>> calls;
    InFreshScene<HandlingScene>([&](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        const xmldom::Document tool = ToolDocument("DRILL_8", 1);
        s.host.Faults().ResetCounts();
        EXPECT_TRUE(RunLoad(*proxy, tool.documentElement()));
        for (const auto& point : sim::kHostFaultPoints) {
            const std::string name(point.name);
            for (int64_t n = 1; n <= s.host.Faults().Calls(name); ++n) calls.emplace_back(name, n);
        }
    });
    return calls;
}

TEST(LoadFaults, EachHostCallOfALoadFailingInTurn) {
    const auto calls = CallsOfALoad();
    ASSERT_GT(calls.size(), 50u);
    for (const auto& [name, n] : calls) {
        const std::string what = name + " #" + std::to_string(n);
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(7);
            const xmldom::Document tool = ToolDocument("DRILL_8", 1);
            s.host.Faults().Throw(name, Error(5, "Testfehler"), sim::FaultWhen::OnCall(n));
            const bool loaded = RunLoad(*proxy, tool.documentElement());
            s.host.Faults().ClearAll();
            ASSERT_THAT(s.host.Faults().Injected(), ElementsAre(name)) << what;

            const auto codes = s.ReportCodes();
            if (loaded) {
                // Only a failed look at an old reservation is absorbed: the
                // reservation is made all the same.
                EXPECT_THAT(codes, ElementsAre(40)) << what;
                EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone") << what;
            } else {
                EXPECT_THAT(codes, AnyOf(::testing::SizeIs(1), ElementsAre(30, 25))) << what;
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
            if (loaded || name == "HandlingProxy.StartLoadDone") {
                EXPECT_TRUE(inPlace && recorded) << what << ": the tool is loaded";
            } else if (std::ranges::find(codes, 114) != codes.end()) {
                EXPECT_TRUE(inPlace && !recorded) << what << ": the tool's stub stays without its record";
            } else {
                EXPECT_FALSE(inPlace || recorded) << what << ": nothing of the load stays";
            }
        });
    }
}

}  // namespace
}  // namespace kestwick::test
