/*
 * Exercises how a worker reserves a magazine place and gives it up again, calling
 * PlaceReservingPATS and PlaceReservingDelete directly instead of raising proxy events for it.
 * Outcomes are compared across the return value, the stub in the place, the calls the proxy
 * recorded, and the scene's reports and trace lines. Reserving first runs the delete for the
 * worker's previous reservation, so both methods depend on the same remembered place number.
 * Failure paths are steered by faults armed on the simulated host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An aggregate: Reserving r{s} supplies the scene only, and the default initializers build the
// rest in declaration order. The order of the members matters, because proxy is made from s and
// worker is taken from proxy.
struct Reserving {
    HandlingScene& s;
    std::shared_ptr<sim::SimHandlingProxy> proxy = s.LoadProxy(7);
    std::shared_ptr<RPCHandlingWorker> worker = std::dynamic_pointer_cast<RPCHandlingWorker>(proxy->Handler());

    // Gives 0 for a new reservation and also for a taken place; a failure gives the number of its
    // report. Tests must therefore look at the proxy or the stub to tell the first two apart.
    int32_t Reserve(int16_t placeNo) { return worker->PlaceReservingPATS(placeNo); }
};

TEST(PlaceReserving, TheReservationStubCarriesTheHandlingTool) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        Reserving r{s};
        EXPECT_EQ(r.Reserve(7), 0);
        const auto stub = s.StubAt(7);
        ASSERT_TRUE(stub);
        // The marker is written out here, so a change to the value of kReservation shows up in
        // this test even though the others would follow it.
        EXPECT_EQ(stub->ToolId(), "Dorvel_Reservation");
        EXPECT_EQ(stub->DuploNo(), 1);
        EXPECT_EQ(stub->ToolText(), "Bohrer 8");
        EXPECT_TRUE(stub->ToolDataValid());
        EXPECT_EQ(stub->TcDp1(), 120);
        EXPECT_EQ(stub->TcTp3(), 4);
        EXPECT_EQ(stub->TcTp4(), 5);
        EXPECT_EQ(stub->TcTp5(), 6);
        EXPECT_EQ(stub->TcTp6(), 7);
        EXPECT_EQ(stub->TcTp7(), 12);
        EXPECT_THAT(r.proxy->CallNames(), IsEmpty()) << "a reservation is not acknowledged by itself";
        // The last line comes from the delete that runs inside the reserving call. This worker has
        // reserved nothing before, so the remembered number is still 0.
        EXPECT_THAT(s.Lines(), ElementsAre("RPCHandlingWorker.Init()", "RPCHandlingWorker.Init() completed",
                                           "RPCHandlingWorker.PlaceReservingPATS()",
                                           "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (0)"));
    });
}

// A tool, or a reservation a live handling holds (also one whose release the
// host refused), is a taken place; a reservation stub nobody holds (found in
// the magazine, or left by a handling that ended) is deleted and replaced.
TEST(PlaceReserving, ATakenPlaceIsAnsweredWith402UnlessItHoldsALeftoverReservation) {
    enum class Held { Tool, FoundReservation, LiveReservation, RefusedRelease, EndedReservation };
    struct Case {
        const char* what;
        Held held;
        // True if the old stub must give way to a new one; false if it must stay and the proxy
        // gets the 402.
        bool replaced;
    };
    const Case cases[] = {
        {"a tool", Held::Tool, false},
        {"a reservation found in the magazine", Held::FoundReservation, true},
        {"another live handling's reservation", Held::LiveReservation, false},
        {"a reservation whose release the host refused (still held)", Held::RefusedRelease, false},
        {"a reservation of a handling that died elsewhere", Held::EndedReservation, true},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            Reserving r{s};
            auto other = s.LoadProxy(7);
            switch (c.held) {
            case Held::Tool: s.PutTool(7, "DRILL_5"); break;
            case Held::FoundReservation: s.PutTool(7, kReservation); break;
            case Held::LiveReservation: other->RaiseAssignePlaces(); break;
            case Held::RefusedRelease:
                other->RaiseAssignePlaces();
                // The refusal covers one call only and is used up by the release below. When r
                // reserves, the host would delete again, so the place stays taken because a live
                // handling still holds it, not because of the fault.
                s.host.Faults().Return("Container.DeletePlace", 5, sim::FaultWhen::OnCall(1));
                other->RaiseFreePlaces();
                break;
            case Held::EndedReservation:
                other->RaiseAssignePlaces();
                // The host drops the handling on another thread: the worker
                // dies there and must leave the host's objects alone.
                std::thread([&other] { other->DropHandler(); }).join();
                break;
            }
            const auto before = s.StubAt(7);
            ASSERT_TRUE(before) << c.what;
            // The refused release has already left a report of its own; without clearing, the
            // check for no reports at the end would fail for that case.
            s.host.Trace().Clear();
            EXPECT_EQ(r.Reserve(7), 0) << c.what;
            const auto after = s.StubAt(7);
            ASSERT_TRUE(after) << c.what;
            // Compares the stubs themselves, not their ids: a found reservation and its
            // replacement both carry the same marker.
            EXPECT_EQ(after != before, c.replaced) << c.what;
            if (c.replaced) {
                EXPECT_EQ(after->ToolId(), kReservation) << c.what;
                EXPECT_THAT(r.proxy->CallNames(), IsEmpty()) << c.what;
            } else {
                ASSERT_EQ(r.proxy->Calls().size(), 1u) << c.what;
                EXPECT_EQ(r.proxy->Calls()[0].code, 402) << c.what;
                EXPECT_EQ(r.proxy->Calls()[0].text, "") << c.what;
            }
            EXPECT_THAT(s.Reports(), IsEmpty()) << c.what;
        });
    }
}

TEST(PlaceReserving, ANewReservationReplacesTheWorkersLastOne) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        Reserving r{s};
        ASSERT_EQ(r.Reserve(7), 0);
        // Reserving 9 deletes the reservation in 7 first, so one worker does not pile up
        // reservations as it moves on.
        ASSERT_EQ(r.Reserve(9), 0);
        EXPECT_THAT(s.Reservations(), ElementsAre(9));
    });
}

TEST(PlaceReserving, DeleteRemovesOnlyAStubWithTheExactMarker) {
    struct Case {
        const char* toolIdThen;  // written into the reserved place's stub after reserving
        bool deleted;
    };
    // The second id differs from the marker only in the case of its first letters, which is enough
    // for the stub to be kept.
    const Case cases[] = {{kReservation, true}, {"dorvel_reservation", false}, {"DRILL_8", false}};
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            Reserving r{s};
            ASSERT_EQ(r.Reserve(7), 0);
            // Stands in for a load that has filled the reserved stub with a real tool, which a
            // later delete must not remove.
            s.StubAt(7)->SetToolId(c.toolIdThen);
            // 0 means that nothing failed, not that a stub was deleted: the two cases with another
            // id return it as well.
            EXPECT_EQ(r.worker->PlaceReservingDelete(), 0);
            EXPECT_EQ(s.StubAt(7) == nullptr, c.deleted) << c.toolIdThen;
            // The number stays: a second delete finds nothing to do.
            EXPECT_EQ(r.worker->PlaceReservingDelete(), 0);
            EXPECT_EQ(s.Lines().back(), "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (7)");
        });
    }
}

TEST(PlaceReserving, AHostThatRefusesTheStubGetsReport31) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        Reserving r{s};
        s.host.Faults().Return("Container.SetPlace", 17);
        const int32_t result = r.Reserve(7);
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 31);
        EXPECT_EQ(reports[0].text,
                  "RPCHandlingWorker.PlaceReservingPATS: Error: Platzreservierung im Garvo fehlgeschlagen!");
        // The caller gets the report's number, not the 17 that the host returned.
        EXPECT_EQ(result, reports[0].reportNo);
        EXPECT_THAT(r.proxy->CallNames(), IsEmpty()) << "the caller decides what the proxy hears";
        // The place number is remembered only once the host has accepted the stub, so after a
        // refusal the delete has no place to clear and traces 0.
        EXPECT_EQ(r.worker->PlaceReservingDelete(), 0) << "ReservedPlaceNo was not set";
        EXPECT_EQ(s.Lines().back(), "RPCHandlingWorker.PlaceReservingDelete() Reservierter Platz: (0)");
    });
}

TEST(PlaceReserving, AnyOtherFailureIsReport30AndTellsTheProxy) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        Reserving r{s};
        // Fails while the handling tool's data is being read, so this error arrives as an
        // exception rather than as a return code from the host.
        s.host.Faults().Throw("HandlingTool.TcTp5", Error(6, "Überlauf"));
        const int32_t result = r.Reserve(7);
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 30);
        EXPECT_EQ(reports[0].text, "RPCHandlingWorker.PlaceReservingPATS() Überlauf (6)");
        EXPECT_EQ(result, reports[0].reportNo);
        ASSERT_EQ(r.proxy->Calls().size(), 1u);
        EXPECT_EQ(r.proxy->Calls()[0].code, 2);
        // The proxy gets the report number without its sign, while the return value keeps it: a
        // result of -12 would reach the proxy as "12".
        EXPECT_EQ(r.proxy->Calls()[0].text, std::to_string(std::abs(result)));
        EXPECT_EQ(s.StubAt(7), nullptr);
    });
}

TEST(PlaceReserving, DeleteFailuresAreReportedAndGive2) {
    struct Case {
        const char* name;
        // Chooses how the named host call fails: by throwing, or by returning a code other than 0.
        // The two ways lead to different reports, 40 and 41.
        bool throws;
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"Container.DeletePlace", false, 41,
         "RPCHandlingWorker.PlaceReservingDelete: Error: Löschen der Platzreservierung im Garvo fehlgeschlagen!"},
        {"Stub.ToolId", true, 40, "RPCHandlingWorker.PlaceReservingDelete() Überlauf (6)"},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            Reserving r{s};
            ASSERT_EQ(r.Reserve(7), 0);
            if (c.throws) {
                s.host.Faults().Throw(c.name, Error(6, "Überlauf"));
            } else {
                s.host.Faults().Return(c.name, 5);
            }
            // Unlike reserving, the delete answers with a fixed 2 and not with the report number,
            // and it leaves telling the proxy to its caller.
            EXPECT_EQ(r.worker->PlaceReservingDelete(), 2) << c.name;
            // Disarmed before the checks, so that reading the scene below does not run into the
            // same fault.
            s.host.Faults().ClearAll();
            ASSERT_EQ(s.Reports().size(), 1u);
            EXPECT_EQ(s.Reports()[0].code, c.code);
            EXPECT_EQ(s.Reports()[0].text, c.text);
            EXPECT_THAT(r.proxy->CallNames(), IsEmpty());
            // A failed delete leaves the reservation in its place.
            EXPECT_THAT(s.Reservations(), ElementsAre(7));
        });
    }
}

}  // namespace
}  // namespace kestwick::test
