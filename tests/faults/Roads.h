// The roads a tool takes through the component, each as a host drives it,
// and the walk that fails one call of a road at a time: after each faulted
// run the invariant checker holds, and the container still fetches a later
// selection and reports a later load.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/host/FreshThread.h"
#include "tests/support/AdversarialHost.h"
#include "tests/support/ShiftScene.h"

namespace kestwick::test {

// The place of the first stub carrying the tool in the first magazine, or 0.
inline int32_t PlaceOf(const ShiftScene& s, const std::string& toolId) {
    const auto& container = *s.magazines[0].container;
    for (const int32_t placeNo : container.TakenPlaces()) {
        if (container.StubAt(placeNo)->HeldToolId() == toolId) return placeNo;
    }
    return 0;
}

// Whether the host computer was sent the tool with that function number.
inline bool ReportedWith(const ShiftScene& s, int functionNo, const std::string& toolId) {
    const std::string wanted = "-|" + std::to_string(functionNo) + "|" + toolId + ",1|";
    for (const auto& poke : s.computer->Pokes()) {
        if (poke.item == "R_DATA_H" && poke.value.starts_with(wanted)) return true;
    }
    return false;
}

// Runs the clock until every exchange has ended and no marked record waits
// for its report: a report starts on the tick after the one before ended.
inline void SettleAll(ShiftScene& s) {
    for (int round = 0; round < 10; ++round) {
        s.Settle();
        if (!s.checker.ExchangeRuns()) return;
    }
}

struct Road {
    std::string name;
    std::function<void(ShiftScene&)> setup;  // unfaulted
    std::function<void(ShiftScene&)> run;    // the road itself
};
inline void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

inline void FetchTool(ShiftScene& s) {
    s.StoreTool("T1", 1);
    s.Select(0, "T1", 1);
    SettleAll(s);
}

inline std::vector<Road> Roads() {
    std::vector<Road> roads = {
        {"Selection", [](ShiftScene& s) { s.StoreTool("T1", 1); },
         [](ShiftScene& s) {
             s.Select(0, "T1", 1);
             SettleAll(s);
         }},
        {"LoadReportedWith27", [](ShiftScene&) {},
         [](ShiftScene& s) {
             s.Load(0, 5, "L1", 1);
             SettleAll(s);
         }},
        {"UnloadReportedWith21", FetchTool,
         [](ShiftScene& s) {
             s.Unload(0, PlaceOf(s, "T1"));
             SettleAll(s);
         }},
        {"LoadReleasedBeforeItsStart", [](ShiftScene&) {},
         [](ShiftScene& s) {
             auto proxy = s.NewLoad(0, 5, "L1", 1);
             s.Assign(proxy);
             s.Prepare(proxy);
             s.FreePlaces(proxy);
         }},
        {"UnloadReleasedBeforeItsCommit", FetchTool,
         [](ShiftScene& s) {
             auto proxy = s.NewUnload(0, PlaceOf(s, "T1"));
             s.Assign(proxy);
             s.Prepare(proxy);
             s.StartUnload(proxy);
             s.FreePlaces(proxy);
         }},
        // What an adversarial host does on the way.
        {"LoadDroppedWithoutRelease", [](ShiftScene&) {},
         [](ShiftScene& s) {
             auto proxy = s.NewLoad(0, 5, "L1", 1);
             s.Assign(proxy);
             s.Drop(proxy);
         }},
        {"LoadMovedBeforeItsReport", [](ShiftScene&) {},
         [](ShiftScene& s) {
             s.Load(0, 5, "L1", 1);
             AdversarialHost(s).MoveTool(0, 5, 0, 6);
             SettleAll(s);
         }},
        {"LoadFromInsideTheEndOfAReport", [](ShiftScene&) {},
         [](ShiftScene& s) {
             s.Load(0, 5, "L1", 1);
             AdversarialHost(s).LoadInsideDeletePlace(1, 0, 5, "L2");
             SettleAll(s);
         }},
        {"SelectionFromInsideAStateWrite", [](ShiftScene& s) { s.StoreTool("T1", 1); },
         [](ShiftScene& s) {
             AdversarialHost(s).SelectInsideSetState(1, 0, "T1");
             s.Load(0, 5, "L1", 1);
             SettleAll(s);
         }},
        // The operator takes one fetched tool out and moves the other into
        // its place: the host then works on both places.
        {"ToolMovedIntoAPlaceAnotherLeft",
         [](ShiftScene& s) {
             FetchTool(s);
             s.StoreTool("T2", 1);
             s.Select(0, "T2", 1);
             SettleAll(s);
         },
         [](ShiftScene& s) {
             AdversarialHost host(s);
             const int32_t left = PlaceOf(s, "T1");
             host.RemoveTool(0, left);
             host.MoveThenUse(0, PlaceOf(s, "T2"), 0, left, false, host::PROXY_WRITE_DATA);
             SettleAll(s);
         }},
        // A host whose data-link control runs its event loop: every timer
        // fires inside the first poke of a report or a request.
        {"TimersInsideDataLinkCalls", [](ShiftScene& s) { s.StoreTool("T1", 1); },
         [](ShiftScene& s) {
             AdversarialHost(s).TimersInsideLinkCall(1);
             s.Load(0, 5, "L1", 1);
             s.Select(0, "T1", 1);
             SettleAll(s);
         }},
    };
    for (const int32_t command :
         {host::PROXY_READ_DATA, host::PROXY_LOCK_TOOL, host::PROXY_RESTORE_LIFETIME, host::PROXY_WRITE_DATA}) {
        roads.push_back({"PlaceDataCommand" + std::to_string(command), FetchTool,
                         [command](ShiftScene& s) { s.PlaceData(0, PlaceOf(s, "T1"), command); }});
    }
    return roads;
}

// After a faulted run, with nothing armed: the container settles, then
// fetches a later selection and reports a later load; the host ends the
// shift with nothing left. Every violation is a test failure.
inline void ExpectNotBlocked(ShiftScene& s, const std::string& what) {
    SettleAll(s);
    s.checker.CheckSettled("after the road");
    s.StoreTool("LATER", 1);
    s.Select(0, "LATER", 1);
    SettleAll(s);
    EXPECT_NE(PlaceOf(s, "LATER"), 0) << what << ": a later selection is not fetched";
    s.Load(0, 60, "LATER_LOAD", 1);
    SettleAll(s);
    EXPECT_TRUE(ReportedWith(s, 27, "LATER_LOAD")) << what << ": a later load is not reported";
    s.checker.CheckSettled("after the later steps");
    s.Finish();
    // The first violation says what went wrong; the later ones mostly follow from it.
    const auto& violations = s.checker.Violations();
    if (!violations.empty()) {
        ADD_FAILURE() << what << ": " << violations.front() << " (and " << violations.size() - 1 << " more)";
    }
}

// One run of a road on a fresh host thread: setup, arm (the faults to
// inject, given the scene), the road, disarm, then the later steps.
template <class Arm, class Disarm>
void RunFaulted(const Road& road, const std::string& what, Arm&& arm, Disarm&& disarm) {
    sim::RunOnFreshThread([&] {
        ShiftScene s;
        road.setup(s);
        arm(s);
        road.run(s);
        disarm(s);
        ExpectNotBlocked(s, what);
    });
}

}  // namespace kestwick::test
