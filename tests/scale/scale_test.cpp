// A long shift on one host thread with the virtual clock: 20 magazines of
// 1,999 places, 100 rounds in which every magazine fetches a tool, takes
// place-data commands on it, loads four tools that are reported to the
// host computer, and unloads the fetched tool again (10,000 tools, 100,000
// commands). The checker holds after every step, the live objects are the
// same after round 10 and round 100, and none is left at the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "sim/host/FreshThread.h"
#include "tests/scale/LiveObjects.h"
#include "tests/support/ShiftScene.h"

namespace kestwick::test {
namespace {

constexpr int kMagazines = 20;
constexpr int32_t kPlaces = 1999;
constexpr int kRounds = 100;
constexpr int kLoadsPerRound = 4;
constexpr int kCommandsPerRound = 50;

constexpr std::array<int32_t, 4> kCommands = {host::PROXY_READ_DATA, host::PROXY_LOCK_TOOL,
                                              host::PROXY_RESTORE_LIFETIME, host::PROXY_WRITE_DATA};

std::string Fetched(int m) { return "F" + std::to_string(m); }

int32_t PlaceOf(const ShiftScene& s, int m, const std::string& toolId) {
    const auto& container = *s.magazines[m].container;
    for (const int32_t placeNo : container.TakenPlaces()) {
        if (container.StubAt(placeNo)->HeldToolId() == toolId) return placeNo;
    }
    return 0;
}

// Runs the clock until no exchange runs and no marked record waits.
void RunUntilQuiet(ShiftScene& s) {
    for (int tick = 0; tick < 1000; ++tick) {
        if (!s.checker.ExchangeRuns() && !s.checker.AnyMarkedRecord()) return;
        s.Run(ShiftScene::kTickMs);
    }
    ADD_FAILURE() << "the magazines do not come to rest";
}

void PlayRound(ShiftScene& s) {
    // One request at a time: the host computer answers one tool request
    // at a time through its single reply item.
    for (int m = 0; m < kMagazines; ++m) {
        s.Select(m, Fetched(m), 1);
        RunUntilQuiet(s);
    }
    for (int m = 0; m < kMagazines; ++m) {
        const int32_t placeNo = PlaceOf(s, m, Fetched(m));
        ASSERT_NE(placeNo, 0) << Fetched(m) << " was not fetched";
        for (int c = 0; c < kCommandsPerRound; ++c) s.PlaceData(m, placeNo, kCommands[c % kCommands.size()]);
        for (int k = 0; k < kLoadsPerRound; ++k)
            s.Load(m, 100 + k, "L" + std::to_string(m) + "_" + std::to_string(k), 1);
    }
    RunUntilQuiet(s);
    for (int m = 0; m < kMagazines; ++m) s.Unload(m, PlaceOf(s, m, Fetched(m)));
    RunUntilQuiet(s);
}

TEST(Scale, LiveObjectsStayTheSameFromRoundToRoundAndGoAtTheEnd) {
    sim::RunOnFreshThread([] {
        LiveObjects afterRound10;
        {
            ShiftScene s(kMagazines, kPlaces);
            // A host of a long shift traces failures only.
            s.host.Trace().SetAllOn(false);
            for (int m = 0; m < kMagazines; ++m) s.StoreTool(Fetched(m), 1);
            for (int round = 1; round <= kRounds; ++round) {
                PlayRound(s);
                if (round == 10) afterRound10 = CountLiveObjects(s);
            }
            EXPECT_EQ(CountLiveObjects(s), afterRound10);
            s.Finish();
            EXPECT_THAT(s.checker.Violations(), ::testing::IsEmpty());
        }
        EXPECT_EQ(CountLiveObjects(), LiveObjects{});
    });
}

}  // namespace
}  // namespace kestwick::test
