#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FreeLoad, ALoadThatNeverStartedLeavesNoReservation) {
    // Place 7 is named by the proxy; 0 leaves the choice to the worker. The release has to find
    // the reservation in both cases.
    for (const int32_t placeNo : {7, 0}) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(placeNo);
            proxy->RaiseAssignePlaces();
            // Counts the reservations without naming the place, since for 0 the worker picks it.
            ASSERT_EQ(s.Reservations().size(), 1u);
            proxy->RaiseFreePlaces();
            EXPECT_THAT(s.Reservations(), IsEmpty()) << placeNo;
            EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "PlacesFreed")) << placeNo;
            EXPECT_THAT(s.Reports(), IsEmpty()) << placeNo;
        });
    }
}

TEST(FreeLoad, AStartedLoadIsNotUndone) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        proxy->RaisePrepareLoad();
        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        proxy->RaiseFreePlaces();
        // The start turned the reservation stub into the tool's stub, so the release finds no
        // reservation of its own and leaves the place as it is.
        EXPECT_EQ(s.ToolIdAt(7), "DRILL_8");
        EXPECT_EQ(s.Views().GetViewIdCount(), 1);
        EXPECT_EQ(proxy->CallNames().back(), "PlacesFreed");
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

TEST(FreeLoad, AnotherHandlingsReservationStays) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto reserving = s.LoadProxy(7);
        reserving->RaiseAssignePlaces();
        // A load that is not for this container, and one whose place is taken
        // by that reservation: neither may release it.
        auto elsewhere = s.LoadProxy(7);
        // The target now points to another container, so this load reserves nothing here although
        // it names the same place 7. Its release must not go by the place number alone.
        elsewhere->target->container = s.Other();
        elsewhere->RaiseAssignePlaces();
        elsewhere->RaiseFreePlaces();
        EXPECT_THAT(s.Reservations(), ElementsAre(7));
        EXPECT_THAT(elsewhere->CallNames(), ElementsAre("PlacesAssigned", "PlacesFreed"));
    });
}

TEST(FreeLoad, AlwaysTracesAndAsksForTheReservation) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        // Switched off after LoadProxy: the two Init lines come from before, while the two lines
        // of the release are written with tracing off. The (0) says that no reservation was found.
        s.host.Trace().SetAllOn(false);
        proxy->RaiseFreePlaces();
        EXPECT_THAT(s.Lines(),
                    ElementsAre("RPCHandlingWorker.Init()", "RPCHandlingWorker.Init() completed",
                                "RPCHandlingWorker.pHandlingProxy_OnFreePlaces() Reservierte Plätze freigeben",
                                "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (0)"));
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesFreed"));
    });
}

TEST(FreeLoad, AFailureIsReport50WithItsFixedText) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        // The release asks the proxy whether it is an unload before it can choose what to restore,
        // so this fault stops it early.
        s.host.Faults().Throw("HandlingProxy.IsUnload", Error(91, "Objektvariable nicht festgelegt"));
        proxy->RaiseFreePlaces();
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 50);
        EXPECT_EQ(reports[0].text,
                  "RPCHandlingWorker.pHandlingProxy_OnFreePlaces() TargetPlace.IsEmptyPlace() = False");
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError"));
        EXPECT_EQ(proxy->Calls()[0].code, 2);
        // The text sent to the proxy is the report's number without its sign, whereas the report
        // itself carries the fixed text and not the one thrown here.
        EXPECT_EQ(proxy->Calls()[0].text, std::to_string(std::abs(reports[0].reportNo)));
    });
}

// A release whose reservation the host refuses to delete is no release:
// the proxy is told so, and the host's next release deletes it.
TEST(FreeLoad, AReservationTheHostKeepsIsNoRelease) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        s.host.Faults().Return("Container.DeletePlace", 5, sim::FaultWhen::OnCall(1));
        proxy->RaiseFreePlaces();
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 41);
        ASSERT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "SetError"));
        EXPECT_EQ(proxy->Calls()[1].code, 2);
        EXPECT_EQ(proxy->Calls()[1].text, std::to_string(std::abs(reports[0].reportNo)));
        EXPECT_THAT(s.Reservations(), ElementsAre(7));

        proxy->RaiseFreePlaces();
        EXPECT_EQ(proxy->CallNames().back(), "PlacesFreed");
        EXPECT_THAT(s.Reservations(), IsEmpty());
    });
}

// A refused release is no release: the handling goes on, and its load
// fills the reservation the host kept.
TEST(FreeLoad, ALoadAfterARefusedReleaseFillsItsOwnReservation) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        s.host.Faults().Return("Container.DeletePlace", 5, sim::FaultWhen::OnCall(1));
        proxy->RaiseFreePlaces();
        ASSERT_EQ(proxy->CallNames().back(), "SetError");
        const auto reservation = s.StubAt(7);

        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone");
        EXPECT_EQ(s.StubAt(7), reservation);
        EXPECT_EQ(s.ToolIdAt(7), "DRILL_8");
    });
}

// An assignment made again for the place of the reservation it could not
// delete just now takes that reservation again: it is the worker's own.
TEST(FreeLoad, AnAssignmentAgainToThePlaceItCouldNotClearKeepsItsReservation) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        const auto reservation = s.StubAt(7);
        s.host.Faults().Return("Container.DeletePlace", 5, sim::FaultWhen::OnCall(1));
        proxy->RaiseAssignePlaces();
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "PlacesAssigned"));
        EXPECT_EQ(s.StubAt(7), reservation);

        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone");
        EXPECT_EQ(s.ToolIdAt(7), "DRILL_8");
    });
}

// A load whose place holds a reservation that no live handling holds any
// more (its handling ended and could not delete it) fills that reservation.
TEST(FreeLoad, ALoadFillsAReservationLeftByAHandlingThatEnded) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto first = s.LoadProxy(7);
        first->RaiseAssignePlaces();
        auto second = s.LoadProxy(7);
        second->RaiseAssignePlaces();
        ASSERT_EQ(second->Calls().front().code, host::kHandlingErrorNoPlace);
        s.host.Faults().Return("Container.DeletePlace", 5, sim::FaultWhen::OnCall(1));
        first->DropHandler();
        const auto left = s.StubAt(7);
        ASSERT_EQ(s.ToolIdAt(7), kReservation);

        second->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        EXPECT_EQ(second->CallNames().back(), "StartLoadDone");
        EXPECT_EQ(s.StubAt(7), left);
        EXPECT_EQ(s.ToolIdAt(7), "DRILL_8");
    });
}

// A worker never forgets a reservation still in its place: one it could
// not delete when its handling was assigned anew goes at its next
// reservation, its release or its end, and a handling the host drops
// without releasing it takes its reservation along.
TEST(FreeLoad, AReservationLeftInItsPlaceGoesAtTheWorkersNextChance) {
    enum class Then { Reassign, Release, Drop, Free };
    struct Case {
        const char* what;
        bool reassignmentFails;  // the host refuses to delete the reservation in 7
        Then then;
        std::vector<int32_t> reservations;  // afterwards
    };
    const Case cases[] = {
        {"next reservation", true, Then::Reassign, {11}},
        {"release", true, Then::Release, {}},
        {"handler dropped", true, Then::Drop, {}},
        {"Free", true, Then::Free, {}},
        {"handling dropped without release", false, Then::Drop, {}},
        {"Free without release", false, Then::Free, {}},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(7);
            proxy->RaiseAssignePlaces();
            if (c.reassignmentFails) {
                proxy->target->placeNo = 9;
                // Refused both when the assignment moves on and when the
                // reservation of place 9 clears the way.
                s.host.Faults().Return("Container.DeletePlace", 5, sim::FaultWhen::NextCalls(2));
                proxy->RaiseAssignePlaces();
                ASSERT_THAT(s.Reservations(), ElementsAre(7, 9)) << c.what;
            }
            switch (c.then) {
            case Then::Reassign:
                proxy->target->placeNo = 11;
                proxy->RaiseAssignePlaces();
                break;
            case Then::Release: proxy->RaiseFreePlaces(); break;
            case Then::Drop: proxy->DropHandler(); break;
            case Then::Free: std::dynamic_pointer_cast<RPCHandlingWorker>(proxy->Handler())->Free(); break;
            }
            EXPECT_EQ(s.Reservations(), c.reservations) << c.what;
            // The place is free for the next load.
            auto next = s.LoadProxy(7);
            next->RaiseAssignePlaces();
            EXPECT_THAT(next->CallNames(), ElementsAre("PlacesAssigned")) << c.what;
        });
    }
}

// Two copies of one tool, each with data of its own: the source stub is
// refilled from its own record only, whatever record of the tool comes
// first; a stub without a record of its own takes the first of its tool.
TEST(FreeUnload, RefillsTheSourceStubFromTheRecordOfThatStub) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto copyIn9 = std::make_shared<ViewId>();
        EXPECT_EQ(
            copyIn9->Init("Ctx|View|9", s.PutTool(9, "DRILL_8", 1), ToolDocument("DRILL_8", 1, "9").documentElement()),
            0);
        // Added before the record of place 5, so a search by tool and number alone meets this one
        // first. Its value 9 against the 4 of the other record shows which one was used.
        s.Views().AddViewId(copyIn9, "Ctx|View|9");
        const auto stub = s.PutRecordedTool(5, "DRILL_8", 1, "Ctx|View|5");
        const auto unrecorded = s.PutTool(6, "DRILL_8", 1);
        // 200 occurs in neither record, so a refill is visible: the stub in place 5 has to go from
        // 200 to 4, the one in place 6 from 200 to 9.
        for (const auto& placed : {stub, unrecorded}) placed->SetTcTp3(200);

        auto proxy = s.UnloadProxy(5);
        proxy->RaiseAssignePlaces();
        proxy->RaiseFreePlaces();
        EXPECT_EQ(s.StubAt(5), stub);
        EXPECT_EQ(stub->TcTp3(), 4) << "its own record's data, not the other copy's";
        EXPECT_EQ(s.StubAt(9)->TcTp3(), 0) << "the other copy is left alone";
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "PlacesFreed"));

        auto other = s.UnloadProxy(6);
        other->RaiseAssignePlaces();
        other->RaiseFreePlaces();
        EXPECT_EQ(unrecorded->TcTp3(), 9) << "the first record of its tool";
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

TEST(FreeUnload, AWorkerWithoutContainerFailsWith50) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        s.PutRecordedTool(5, "DRILL_8", 1, "Ctx|View|5");
        auto proxy = s.UnloadProxy(5);
        // Free takes the container from the worker but leaves it connected, so the event still
        // arrives and fails where the container is needed.
        std::dynamic_pointer_cast<RPCHandlingWorker>(proxy->Handler())->Free();
        proxy->RaiseFreePlaces();
        EXPECT_THAT(s.ReportCodes(), ElementsAre(50));
        EXPECT_THAT(proxy->CallNames(), ElementsAre("SetError"));
    });
}

TEST(FreeUnload, PutsTheToolBackIntoAnEmptiedSourcePlace) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        const auto old = s.PutRecordedTool(5, "DRILL_8", 1, "Ctx|View|5");
        auto proxy = s.UnloadProxy(5);
        proxy->RaiseAssignePlaces();
        // Takes the stub out of the place but leaves its record, which is now the remaining source
        // of the tool's data.
        s.container->DeletePlace(old);
        proxy->RaiseFreePlaces();

        const auto back = s.StubAt(5);
        ASSERT_TRUE(back);
        // The old stub is not put back; a new one is built from the record, which is why the
        // record must be pointed at it.
        EXPECT_NE(back, old);
        EXPECT_EQ(back->ToolId(), "DRILL_8");
        EXPECT_EQ(back->DuploNo(), 1);
        EXPECT_EQ(back->TcTp3(), 4);
        EXPECT_TRUE(back->ToolDataValid());
        EXPECT_EQ(s.Views().GetViewIdObjektByIndex(1)->ToolStub(), back)
            << "the record describes the stub in the place";
        // The lookup by the new stub has to lead to the same document, or the tool would be in its
        // place without its details.
        EXPECT_EQ(s.rpc->GetToolDetails(back), s.Views().GetViewIdObjektByIndex(1)->ToolXml());
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "PlacesFreed"));
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

// An unload released while its place is empty puts back only a tool whose
// stub has gone: the record of another copy still in its place is that
// copy's, and moving it would leave the copy without its record.
TEST(FreeUnload, LeavesACopyInItsPlaceWhenTheSourcePlaceIsEmpty) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        const auto copy = s.PutRecordedTool(6, "DRILL_8", 1, "Ctx|View|6");
        // The tool is named explicitly because place 5 holds no stub. The only record that matches
        // it belongs to the copy in place 6.
        auto proxy = s.UnloadProxy(5, "DRILL_8", 1);
        proxy->RaiseFreePlaces();
        EXPECT_EQ(s.StubAt(5), nullptr);
        EXPECT_EQ(s.StubAt(6), copy);
        // Had the record been moved to place 5, it would now name another stub and the copy would
        // have none.
        EXPECT_EQ(s.Views().GetViewIdObjektByIndex(1)->ToolStub(), copy);
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesFreed"));
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

TEST(FreeUnload, WithoutARecordOfTheToolNothingChanges) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        // The registry is not empty, but its one record is of another tool, so the release must
        // compare the tool and not take whatever record it finds.
        s.PutRecordedTool(6, "DRILL_6", 1, "Ctx|View|6");
        auto proxy = s.UnloadProxy(5);
        proxy->RaiseFreePlaces();
        EXPECT_EQ(s.StubAt(5), nullptr);
        EXPECT_THAT(s.container->TakenPlaces(), ElementsAre(6));
        // Having nothing to restore is no failure: the release is acknowledged as usual.
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesFreed"));
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

}  // namespace
}  // namespace kestwick::test
