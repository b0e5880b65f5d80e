/*
 * Raises the place assignment event on handling proxies and checks three results: the calls the
 * worker makes on the proxy, the reservations in the container and the reports in the trace. Each
 * scene puts tools into places, hands a proxy over, adjusts it and only then raises the event. A
 * load reserves its target place, while an unload checks the tool in its source place and reserves
 * nothing. A load without a usable place is answered with 402 and no report; other failures write
 * a report, whose number usually goes into the text of SetError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handling/WorkerReports.h"
#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using handling::AbsoluteText;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(AssignLoad, ReservesTheTargetPlaceOfThisContainerOnly) {
    // Container id and node id together identify a container, so each of the two foreign targets
    // differs from C1 on N1 in just one of them.
    enum class Target { ThisContainer, SameIdOtherNode, OtherIdSameNode };
    struct Case {
        const char* what;
        Target target;
        int32_t placeNo;
        bool checkTargetPlace;
        std::vector<int32_t> toolsIn;  // places holding a tool before
        std::vector<std::string> calls;
        std::vector<int32_t> reservations;
    };
    // A taken place is still acknowledged: PlacesAssigned follows the error. With checkTargetPlace
    // on, the error is set twice, once more than without it. Place 0 asks for a search: with tools
    // in 1, 2 and 4 the reservation goes to 3. Foreign targets are acknowledged without any
    // reservation here.
    const Case cases[] = {
        {"given free place", Target::ThisContainer, 7, false, {}, {"PlacesAssigned"}, {7}},
        {"given free place, checked", Target::ThisContainer, 7, true, {}, {"PlacesAssigned"}, {7}},
        {"place 0: the first free one", Target::ThisContainer, 0, false, {1, 2, 4}, {"PlacesAssigned"}, {3}},
        {"given taken place", Target::ThisContainer, 7, false, {7}, {"SetError", "PlacesAssigned"}, {}},
        {"given taken place, checked",
         Target::ThisContainer,
         7,
         true,
         {7},
         {"SetError", "SetError", "PlacesAssigned"},
         {}},
        {"same id on another node", Target::SameIdOtherNode, 7, true, {}, {"PlacesAssigned"}, {}},
        {"another id on the same node", Target::OtherIdSameNode, 7, true, {}, {"PlacesAssigned"}, {}},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps the reservation of one from blocking place 7 in the
        // next.
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            for (const int32_t placeNo : c.toolsIn) s.PutTool(placeNo, "DRILL_" + std::to_string(placeNo));
            auto proxy = s.LoadProxy(c.placeNo);
            // The proxy was handed over already, but changes made now still count, because the
            // worker reads them when the event is raised.
            proxy->options->checkTargetPlace = c.checkTargetPlace;
            if (c.target == Target::SameIdOtherNode) {
                proxy->target->container = s.host.CreateContainer({.containerId = "C1", .nodeId = "N2"});
            } else if (c.target == Target::OtherIdSameNode) {
                proxy->target->container = s.Other();
            }
            proxy->RaiseAssignePlaces();
            EXPECT_THAT(proxy->CallNames(), ElementsAreArray(c.calls)) << c.what;
            for (const auto& call : proxy->Calls()) {
                if (call.name != "SetError") continue;
                // The code 402 stands alone: its text is empty because there is no report to point
                // to.
                EXPECT_EQ(call.code, 402) << c.what;
                EXPECT_EQ(call.text, "") << c.what;
            }
            EXPECT_THAT(s.Reservations(), ElementsAreArray(c.reservations)) << c.what;
            for (const int32_t placeNo : c.toolsIn) EXPECT_EQ(s.ToolIdAt(placeNo), "DRILL_" + std::to_string(placeNo));
            EXPECT_THAT(s.Reports(), IsEmpty()) << c.what;
        });
    }
}

TEST(AssignLoad, TracesTheWholeHandlingOnlyWhenTracingIsOn) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->source->container = s.Other();
        proxy->source->placeNo = 3;
        proxy->RaiseAssignePlaces();
        const auto lines = s.Lines();
        // The lines are read by index below, so the test must stop here if there are too few. Two
        // earlier lines come before those of the event.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "RPCHandlingWorker.pHandlingProxy_OnAssignePlaces()");
        // The proxy has one tool, so its id and duplo number appear under both Source and Target.
        EXPECT_EQ(
            lines[3],
            "RPCHandlingWorker.OnAssignePlaces() Source.NodeId (N1), Source.ContainerId (C2), Source.PlaceNo (3), "
            "Source.ToolId (DRILL_8), Source.DuploNo (1), Target.NodeId (N1), Target.ContainerId (C1), "
            "Target.PlaceNo (7), Target.ToolId (DRILL_8), Target.DuploNo (1)");

        // A load from no container shows empty ids and goes ahead.
        auto fromNowhere = s.LoadProxy(9);
        fromNowhere->source->container = nullptr;
        fromNowhere->RaiseAssignePlaces();
        EXPECT_THAT(s.Lines(), ::testing::Contains(::testing::StartsWith(
                                   "RPCHandlingWorker.OnAssignePlaces() Source.NodeId (), Source.ContainerId (), ")));
        EXPECT_THAT(fromNowhere->CallNames(), ElementsAre("PlacesAssigned"));

        auto quiet = s.LoadProxy(8);
        s.host.Trace().SetModuleOn(trace::kRPCHandlingWorker, false);
        // Counting starts after the proxy is set up, so the 0 below covers the event alone. For a
        // load the source is read only to write the trace line.
        s.host.Faults().ResetCounts();
        quiet->RaiseAssignePlaces();
        EXPECT_EQ(s.host.Faults().Calls("HandlingProxy.Source"), 0);
        EXPECT_THAT(quiet->CallNames(), ElementsAre("PlacesAssigned"));
        // Place 8 is reserved as well, so switching the trace off changes the output and not the
        // work.
        EXPECT_THAT(s.Reservations(), ElementsAre(7, 8, 9));
    });
}

TEST(AssignLoad, AReservationTheHostRefusesIsReport31ThenReport25) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        // The fault is set after the hand-over and makes the host answer the placing of the
        // reservation stub with 3.
        s.host.Faults().Return("Container.SetPlace", 3);
        proxy->RaiseAssignePlaces();
        EXPECT_THAT(s.ReportCodes(), ElementsAre(31, 25));
        const auto reports = s.Reports();
        EXPECT_EQ(reports[1].text, "VeskHandlinWorker.OnAssignePlaces(): Platzreservierung fehlgeschlagen. Platz -> 7");
        // Unlike a taken place, a failed reservation is not acknowledged: PlacesAssigned is
        // missing.
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError"));
        EXPECT_EQ(proxy->Calls()[0].code, 2);
        // The proxy gets the number of the second report, 25, and not that of the first.
        EXPECT_EQ(proxy->Calls()[0].text, AbsoluteText(reports[1].reportNo));
        EXPECT_THAT(s.Reservations(), IsEmpty());
    });
}

TEST(AssignLoad, AFullContainerIsAnsweredWith402) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        // Places are counted from 1 up to and including PlaceCount; leaving out the last would
        // give the search a free place.
        for (int32_t placeNo = 1; placeNo <= s.container->PlaceCount(); ++placeNo) s.PutTool(placeNo, "T");
        auto proxy = s.LoadProxy(0);
        proxy->RaiseAssignePlaces();
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError", "PlacesAssigned"));
        EXPECT_EQ(proxy->Calls()[0].code, 402);
        EXPECT_THAT(s.Reports(), IsEmpty());
        EXPECT_THAT(s.Reservations(), IsEmpty());
    });
}

TEST(AssignLoad, AReassignedLoadKeepsOnlyItsNewReservation) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        proxy->target->placeNo = 9;
        // The same proxy raises the event again. Its reservation of place 7 must be given back, or
        // both 7 and 9 would be listed.
        proxy->RaiseAssignePlaces();
        EXPECT_THAT(s.Reservations(), ElementsAre(9));
        // Assigned again to the first free place, the load takes place 1,
        // and then again place 1, not a place behind its own reservation.
        proxy->target->placeNo = 0;
        proxy->RaiseAssignePlaces();
        EXPECT_THAT(s.Reservations(), ElementsAre(1));
        // The old reservation has to go before the search starts. Otherwise place 1 would count as
        // taken and the load would move on to place 2.
        proxy->RaiseAssignePlaces();
        EXPECT_THAT(s.Reservations(), ElementsAre(1));
        EXPECT_THAT(proxy->CallNames(), ::testing::Each("PlacesAssigned"));
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

TEST(AssignLoad, APlaceNumberBeyond16BitsFailsTheEvent) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        // The proxy can carry 40000 in its 32-bit field, but the largest signed 16-bit number is
        // 32767. The event ends with report 20 and is not answered with 402 like a place that is
        // taken.
        auto proxy = s.LoadProxy(40000);
        proxy->RaiseAssignePlaces();
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 20);
        EXPECT_THAT(reports[0].text, ::testing::StartsWith("RPCHandlingWorker.OnAssignePlaces: "));
        EXPECT_THAT(reports[0].text, ::testing::EndsWith(" (6)"));
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError"));
        EXPECT_EQ(proxy->Calls()[0].text, AbsoluteText(reports[0].reportNo));
    });
}

TEST(AssignUnload, ChecksTheToolInTheSourcePlace) {
    enum class Source { ThisContainer, OtherContainer };
    struct Case {
        const char* what;
        Source source;
        // A null pointer and an empty text are different cases: no stub at all leads to report 22,
        // a stub without a tool id to report 23.
        const char* toolInPlace;  // nullptr: the place holds no stub
        int16_t duploInPlace;
        int32_t report;     // 0: none
        int32_t errorCode;  // 0: acknowledged
        const char* reportText;
    };
    // Each failing row spoils one condition. In the second row place 5 of this container does hold
    // the right tool, so only the foreign source can cause report 21. The last row shows that tool
    // ids are compared with regard to letter case.
    const Case cases[] = {
        {"the right tool", Source::ThisContainer, "DRILL_8", 1, 0, 0, ""},
        {"source in another container", Source::OtherContainer, "DRILL_8", 1, 21, 2,
         "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() .Source.Container Is ContainerObj.MainContainerObj"},
        {"no stub in the source place", Source::ThisContainer, nullptr, 0, 22, 2,
         "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() SourcePlace Is Nothing"},
        {"an empty source place", Source::ThisContainer, "", 0, 23, 403,
         "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() SourcePlace.IsEmptyPlace() = True"},
        {"another duplo number", Source::ThisContainer, "DRILL_8", 2, 24, 2,
         "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() (SourcePlace.ToolId <> .Tool.ToolId) Or "
         "(SourcePlace.DuploNo <> .Tool.DuploNo)"},
        {"identifier in other letter case", Source::ThisContainer, "drill_8", 1, 24, 2,
         "VeskHandlinWorker.pHandlingProxy_OnAssignePlaces() (SourcePlace.ToolId <> .Tool.ToolId) Or "
         "(SourcePlace.DuploNo <> .Tool.DuploNo)"},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            if (c.toolInPlace) s.PutTool(5, c.toolInPlace, c.duploInPlace);
            auto proxy = s.UnloadProxy(5);
            if (c.source == Source::OtherContainer) proxy->source->container = s.Other();
            proxy->RaiseAssignePlaces();
            const auto reports = s.Reports();
            if (c.report == 0) {
                EXPECT_THAT(reports, IsEmpty()) << c.what;
                EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned")) << c.what;
            } else {
                ASSERT_EQ(reports.size(), 1u) << c.what;
                EXPECT_EQ(reports[0].code, c.report) << c.what;
                EXPECT_EQ(reports[0].text, c.reportText) << c.what;
                ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError")) << c.what;
                EXPECT_EQ(proxy->Calls()[0].code, c.errorCode) << c.what;
                // Only 403 leaves the text empty, even though report 23 was written; the other
                // errors carry the number of their report.
                EXPECT_EQ(proxy->Calls()[0].text, c.errorCode == 403 ? "" : AbsoluteText(reports[0].reportNo))
                    << c.what;
            }
            EXPECT_THAT(s.Reservations(), IsEmpty()) << c.what;
            // Assigning an unload only checks. The tool stays in its place whether the answer is
            // an acknowledgement or an error.
            EXPECT_EQ(s.ToolIdAt(5), c.toolInPlace ? c.toolInPlace : "<free>") << c.what;
        });
    }
}

}  // namespace
}  // namespace kestwick::test
