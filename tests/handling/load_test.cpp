/*
 * Drives tool loads through the proxy's events in a fresh scene and then compares the answers the
 * proxy recorded, the error reports in the trace, and the contents of the places and the registry.
 * Raising the assignment first makes the start use the reserved place; leaving it out makes the
 * start pick the first free one. A load that finds no usable place is answered with 402 and no
 * report, while a failing step shows up as a coded report plus an answer of 2. The tests at the
 * end treat the search for a free target and failed acknowledgments in the same way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/handling/HandlingScene.h"
#include "tests/support/ErrorNumber.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The record a load made under its key, nothing when there is none.
std::shared_ptr<ViewId> RecordUnder(ViewIdRegistry& views, const std::string& key) {
    // Registry positions count from 1 up to and including the count, so an empty registry skips
    // the loop and yields null.
    for (int16_t position = 1; position <= views.GetViewIdCount(); ++position) {
        auto record = views.GetViewIdObjektByIndex(position);
        // The view name is the same for every loaded tool, so the place number of the record's
        // stub tells records apart: a stub in place 12 matches "UnloadToFLR_12" and not
        // "UnloadToFLR_3". This derives the key from the record and does not prove which key it is
        // stored under.
        if (record->ViewName() == "UnloadToFLR" &&
            key == "UnloadToFLR_" + std::to_string(record->ToolStub()->PlaceNo())) {
            return record;
        }
    }
    return nullptr;
}

// The full sequence of assign, prepare and start must end the same whether or not checkTargetPlace
// is set.
TEST(Load, FillsTheReservationStubAndRecordsTheTool) {
    for (const bool checkTargetPlace : {false, true}) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(7);
            proxy->options->checkTargetPlace = checkTargetPlace;
            proxy->RaiseAssignePlaces();
            // Kept before the start so that the check further down can compare pointers: the load
            // has to fill this very object, not put a new stub in its place.
            const auto reservation = s.StubAt(7);
            proxy->RaisePrepareLoad();
            const xmldom::Document tool = ToolDocument("DRILL_8", 1);
            proxy->RaiseStartLoad(tool.documentElement());

            // The order matters to the host: it learns the target place before the load is
            // declared done. Index 2 in the next two checks is the SetLoadTarget of this list.
            ASSERT_THAT(proxy->CallNames(),
                        ElementsAre("PlacesAssigned", "PrepareLoadDone", "SetLoadTarget", "StartLoadDone"));
            EXPECT_EQ(proxy->Calls()[2].container, s.container);
            EXPECT_EQ(proxy->Calls()[2].placeNo, 7);
            const auto stub = s.StubAt(7);
            EXPECT_EQ(stub, reservation) << "the reservation stub became the tool's stub";
            EXPECT_EQ(stub->ToolId(), "DRILL_8");
            EXPECT_EQ(stub->TcTp3(), 4);
            EXPECT_TRUE(stub->ToolDataValid());
            ASSERT_EQ(s.Views().GetViewIdCount(), 1);
            const auto record = s.Views().GetViewIdObjektByIndex(1);
            EXPECT_EQ(record->ViewName(), "UnloadToFLR");
            EXPECT_EQ(record->ToolStub(), stub);
            EXPECT_EQ(record->ToolXml(), tool.documentElement()) << "the caller's document itself";
            // Removing by key is the proof of the key, because the record's own name lacks the
            // place number. It empties the registry, so it has to come after the other checks on
            // the record.
            EXPECT_EQ(ErrorNumberOf([&] { s.Views().RemoveViewIdByKey("UnloadToFLR_7"); }), 0)
                << "stored under its key";
            EXPECT_THAT(s.Reports(), IsEmpty());
            const auto lines = s.Lines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "RPCHandlingWorker.OnPrepareLoad()"), lines.end());
            EXPECT_EQ(lines.back(), "RPCHandlingWorker.OnStartLoad: ToolData- > " + tool.documentElement().xml());
        });
    }
}

// The new number 3 has to appear in three places: the document the caller still holds, the stub,
// and the document kept in the record. If the worker changed a copy, the first check would still
// read "1".
TEST(Load, ChangesTheDuploNumberInTheCallersDocument) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->options->changeDuploNo = true;
        proxy->options->newDuploNo = 3;
        proxy->RaiseAssignePlaces();
        const xmldom::Document tool = ToolDocument("DRILL_8", 1);
        proxy->RaiseStartLoad(tool.documentElement());
        EXPECT_EQ(tool.selectSingleNode("//TC_TP/TC_TP1").text(), "3");
        EXPECT_EQ(s.StubAt(7)->DuploNo(), 3);
        EXPECT_EQ(s.Views().GetViewIdObjektByIndex(1)->ToolXml().selectSingleNode("//TC_TP/TC_TP1").text(), "3");
        EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone");
    });
}

// Place 12 is named by the proxy but never assigned, so the start ignores it and searches from the
// front: 1 and 2 are taken, which gives 3 and the key "UnloadToFLR_3".
TEST(Load, WithoutAReservationGoesToTheFirstFreePlace) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        s.PutTool(1, "A");
        s.PutTool(2, "B");
        auto proxy = s.LoadProxy(12);
        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        EXPECT_EQ(s.ToolIdAt(3), "DRILL_8");
        // Without an assignment there is no PlacesAssigned, so the first recorded call is already
        // SetLoadTarget.
        EXPECT_EQ(proxy->Calls()[0].placeNo, 3);
        ASSERT_TRUE(RecordUnder(s.Views(), "UnloadToFLR_3"));

        // A load reserved in place 12 is recorded under that number.
        auto reserved = s.LoadProxy(12);
        reserved->RaiseAssignePlaces();
        // The proxy's tool still says "DRILL_8"; the place ends up with "DRILL_9", so the
        // identifier comes from the document passed to the start.
        reserved->RaiseStartLoad(ToolDocument("DRILL_9", 1).documentElement());
        EXPECT_EQ(s.ToolIdAt(12), "DRILL_9");
        EXPECT_TRUE(RecordUnder(s.Views(), "UnloadToFLR_12"));
    });
}

// The assignment meets a taken place and the start is raised regardless, as a host might do. The
// tool already there must keep its identifier and its data.
TEST(Load, NeverOverwritesAnotherTool) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        const auto held = s.PutTool(7, "DRILL_5");
        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        // The failed assignment answers twice, with an error and then with PlacesAssigned. The
        // start still names its target before it refuses, so the 402 is the fourth call, at index
        // 3.
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError", "PlacesAssigned", "SetLoadTarget", "SetError"));
        EXPECT_EQ(proxy->Calls()[3].code, 402);
        EXPECT_EQ(proxy->Calls()[3].text, "");
        EXPECT_EQ(s.StubAt(7), held);
        EXPECT_EQ(held->ToolId(), "DRILL_5");
        // The document carries 4 for this value, so the 0 of the untouched stub shows that no
        // mapping onto the held tool was even begun.
        EXPECT_EQ(held->TcTp3(), 0);
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

// With every place taken and no reservation the search finds nothing, so the error is the sole
// answer: no SetLoadTarget comes before it.
TEST(Load, AFullContainerWithoutReservationIsAnsweredWith402) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        for (int32_t placeNo = 1; placeNo <= s.container->PlaceCount(); ++placeNo) s.PutTool(placeNo, "T");
        auto proxy = s.LoadProxy(0);
        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError"));
        EXPECT_EQ(proxy->Calls()[0].code, 402);
        EXPECT_THAT(s.Reports(), IsEmpty());
    });
}

TEST(Load, AKeyStillTakenByAnEarlierToolFailsWith110) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        // An earlier tool loaded into place 7 is still waiting for its report.
        auto earlier = std::make_shared<ViewId>();
        // The earlier record gets a stub that sits in no place. Place 7 is therefore free to be
        // reserved, and the load fails on the key alone.
        EXPECT_EQ(earlier->Init("UnloadToFLR", s.host.NewStub(), ToolDocument("DRILL_5", 1).documentElement()), 0);
        s.Views().AddViewId(earlier, "UnloadToFLR_7");

        auto proxy = s.LoadProxy(7);
        proxy->RaiseAssignePlaces();
        proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 110);
        EXPECT_THAT(reports[0].text, StartsWith("RPCHandlingWorker.OnStartLoad() "));
        // The error number raised for the duplicate key is appended to the report text in
        // brackets; the proxy gets just the code 2 and an empty text.
        EXPECT_THAT(reports[0].text, ::testing::EndsWith(" (457)"));
        ASSERT_EQ(proxy->CallNames().back(), "SetError");
        EXPECT_EQ(proxy->Calls().back().code, 2);
        EXPECT_EQ(proxy->Calls().back().text, "");
        // Still one record, and it is the earlier one: the failed load neither replaced it nor
        // removed it while undoing itself.
        ASSERT_EQ(s.Views().GetViewIdCount(), 1);
        EXPECT_EQ(s.Views().GetViewIdObjektByIndex(1), earlier);
        // The load is undone: the place holds the reservation again, not a
        // tool nobody would ever report, and its release frees it.
        EXPECT_THAT(s.Reservations(), ElementsAre(7));
        proxy->RaiseFreePlaces();
        EXPECT_EQ(s.StubAt(7), nullptr);
    });
}

// A failed load whose stub the host will not take out again leaves nothing
// unaccounted for: a tool whose record was made keeps it, to be reported as
// any loaded tool; one without a record is named in a report of its own.
TEST(Load, AFailedLoadTheHostKeepsInItsPlaceIsReportedOrNamed) {
    struct Case {
        const char* what;
        bool keyTaken;  // by an earlier tool awaiting its report
        std::vector<int32_t> codes;
        bool recorded;
    };
    // In the first case the record exists before StartLoadDone fails, so it stays with the tool
    // and 110 is enough. In the second the key is refused, no record exists, and the failed
    // removal adds 116 to name the tool.
    const Case cases[] = {
        {"StartLoadDone refused", false, {110}, true},
        {"key still taken", true, {110, 116}, false},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            SCOPED_TRACE(c.what);
            if (c.keyTaken) {
                auto earlier = std::make_shared<ViewId>();
                EXPECT_EQ(earlier->Init("UnloadToFLR", s.host.NewStub(), ToolDocument("DRILL_5", 1).documentElement()),
                          0);
                // The key ends in 1 because the load below has no reservation in an empty
                // container and so takes place 1, although the proxy names 7.
                s.Views().AddViewId(earlier, "UnloadToFLR_1");
            } else {
                s.host.Faults().Throw("HandlingProxy.StartLoadDone", Error(5, "Testfehler"));
            }
            // This makes the undo fail: the host answers the removal with 5 instead of throwing,
            // so the stub stays in place 1 after the load has failed.
            s.host.Faults().Return("Container.DeletePlace", 5);
            // No assignment: the load takes the first free place itself.
            auto proxy = s.LoadProxy(7);
            proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());

            EXPECT_EQ(s.ReportCodes(), c.codes);
            EXPECT_EQ(s.ToolIdAt(1), "DRILL_8");
            bool recorded = false;
            for (int16_t i = 1; i <= s.Views().GetViewIdCount(); ++i) {
                // Looks for a record with this stub instead of counting records, since the earlier
                // tool's record is also there in the second case and would make the count 1 in
                // both.
                recorded = recorded || s.Views().GetViewIdObjektByIndex(i)->ToolStub() == s.StubAt(1);
            }
            EXPECT_EQ(recorded, c.recorded);
            if (!c.recorded) {
                EXPECT_THAT(s.Reports().back().text,
                            ::testing::HasSubstr("Werkzeug DRILL_8 Duplo 1 bleibt in Platz 1"));
            }
        });
    }
}

// A tool whose identifier would name another tool in its report to the
// host computer (a "|" separator, or a control character breaking the
// line or acting on whoever reads the report: C0, DEL, C1) is refused before anything is written.
TEST(Load, AToolIdThatCannotBeReportedFailsWith110) {
    // The last identifier is split into two literals because a hex escape takes in every hex digit
    // that follows: "\x9B2J" would be read as one oversized value. The bytes C2 9B are the UTF-8
    // form of the control character U+009B.
    for (const char* toolId : {"DRILL|8", "DRILL\n8", "DRILL\x7f",
                               "DRILL\xC2\x9B"
                               "2J"}) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            SCOPED_TRACE(toolId);
            auto proxy = s.LoadProxy(7);
            // A change of the duplo number is requested so that the order of steps can be seen:
            // had the identifier been checked after the change, the document would read "3"
            // instead of "1".
            proxy->options->changeDuploNo = true;
            proxy->options->newDuploNo = 3;
            proxy->RaiseAssignePlaces();
            const xmldom::Document tool = ToolDocument(toolId, 1);
            proxy->RaiseStartLoad(tool.documentElement());
            const auto reports = s.Reports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].code, 110);
            EXPECT_EQ(reports[0].text,
                      "RPCHandlingWorker.OnStartLoad() Werkzeugkennung mit Trenn- oder Steuerzeichen (5)");
            ASSERT_EQ(proxy->CallNames().back(), "SetError");
            EXPECT_EQ(proxy->Calls().back().code, 2);
            EXPECT_EQ(proxy->Calls().back().text, "");
            EXPECT_THAT(s.Reservations(), ElementsAre(7)) << "the reservation is not filled";
            EXPECT_EQ(tool.selectSingleNode("//TC_TP/TC_TP1").text(), "1") << "the caller's document is unchanged";
            EXPECT_EQ(s.Views().GetViewIdCount(), 0);
        });
    }
}

// Each case breaks a different step. The report names the step, and the error text given to the
// proxy is that step's numeric result: "13" for a failed mapping, "4" for the value the host
// returned from SetPlace.
TEST(Load, MappingAndHostFailuresTellTheProxyTheFailedStepsResult) {
    enum class Place { Reserved, Free };
    struct Case {
        const char* what;
        Place place;
        const char* tcTp3;       // "abc" does not map
        int32_t setPlaceResult;  // 0: the host takes the stub
        int32_t report;
        const char* reportText;
        const char* errorText;
        const char* toolIdAfter;  // in place 7
    };
    // The state afterwards depends on where the stub came from: a reservation stub that fails to
    // map remains a reservation, while a new stub never reaches the place.
    const Case cases[] = {
        {"reservation stub does not map", Place::Reserved, "abc", 0, 111,
         "RPCHandlingWorker.OnStartLoad() XML to PATS ist fehlgeschlagen", "13", kReservation},
        {"new stub does not map", Place::Free, "abc", 0, 112,
         "RPCHandlingWorker.OnStartLoad() XML to PATS ist fehlgeschlagen", "13", "<free>"},
        {"host refuses the new stub", Place::Free, "4", 4, 113,
         "RPCHandlingWorker.OnStartLoad() PATS to Garvo ist fehlgeschlagen", "4", "<free>"},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            // Places 1 to 6 are taken, so a load without reservation goes to 7.
            for (int32_t placeNo = 1; placeNo < 7; ++placeNo) s.PutTool(placeNo, "T");
            auto proxy = s.LoadProxy(7);
            if (c.place == Place::Reserved) proxy->RaiseAssignePlaces();
            // Set after the places were filled, because PutTool goes through SetPlace as well and
            // would meet the same fault.
            if (c.setPlaceResult != 0) s.host.Faults().Return("Container.SetPlace", c.setPlaceResult);
            proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1, c.tcTp3).documentElement());
            s.host.Faults().ClearAll();

            const auto reports = s.Reports();
            ASSERT_EQ(reports.size(), 1u) << c.what;
            EXPECT_EQ(reports[0].code, c.report) << c.what;
            EXPECT_EQ(reports[0].text, c.reportText) << c.what;
            ASSERT_EQ(proxy->CallNames().back(), "SetError") << c.what;
            EXPECT_EQ(proxy->Calls().back().code, 2) << c.what;
            EXPECT_EQ(proxy->Calls().back().text, c.errorText) << c.what;
            EXPECT_EQ(s.ToolIdAt(7), c.toolIdAfter) << c.what;
            EXPECT_EQ(s.Views().GetViewIdCount(), 0) << c.what;

            // The handling is dropped: nothing of it stays in the container.
            proxy->RaiseFreePlaces();
            EXPECT_EQ(s.StubAt(7), nullptr) << c.what;
            EXPECT_EQ(proxy->CallNames().back(), "PlacesFreed") << c.what;
        });
    }
}

// A tool whose record cannot be made is not loaded: the host is told so,
// and no stub holds the tool (it would never be reported). The record's
// trace check is the last of the start: failing it fails the record.
TEST(Load, AToolThatCannotBeRecordedLeavesNothingInItsPlace) {
    for (const bool reserved : {true, false}) {
        // Used for both runs, so that they make the same host calls in the same order. The counts
        // are reset after the assignment, which makes the call numbers relative to the start
        // alone.
        const auto start = [&](HandlingScene& s, const sim::FaultWhen* failing) {
            // Places 1 to 6 are taken, so a load without reservation goes to 7.
            for (int32_t placeNo = 1; placeNo < 7; ++placeNo) s.PutTool(placeNo, "T");
            auto proxy = s.LoadProxy(7);
            if (reserved) proxy->RaiseAssignePlaces();
            s.host.Faults().ResetCounts();
            if (failing) s.host.Faults().Throw("TraceService.IsOn", Error(5, "Testfehler"), *failing);
            proxy->RaiseStartLoad(ToolDocument("DRILL_8", 1).documentElement());
            s.host.Faults().ClearAll();
            return proxy;
        };
        int64_t lastTraceCheck = 0;
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            (void)start(s, nullptr);
            // A clean run measures how many trace checks a start makes. The number is taken anew
            // for the reserved and the unreserved load, since the two need not make equally many.
            lastTraceCheck = s.host.Faults().Calls("TraceService.IsOn");
        });
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            // If the clean run counted n checks, the n-th one throws here. A trace check added
            // after the record is made would move this fault to another step, and the expected 114
            // would no longer hold.
            const sim::FaultWhen failing = sim::FaultWhen::OnCall(lastTraceCheck);
            auto proxy = start(s, &failing);
            EXPECT_THAT(s.ReportCodes(), ElementsAre(114)) << reserved;
            ASSERT_EQ(proxy->CallNames().back(), "SetError") << reserved;
            EXPECT_EQ(proxy->Calls().back().code, 2) << reserved;
            EXPECT_EQ(s.Views().GetViewIdCount(), 0) << reserved;
            // The undo restores what was there before the start: the reservation if one was made,
            // otherwise an empty place. Releasing the handling must then leave the place free in
            // both cases.
            EXPECT_EQ(s.ToolIdAt(7), reserved ? kReservation : "<free>") << reserved;
            proxy->RaiseFreePlaces();
            EXPECT_EQ(s.StubAt(7), nullptr) << reserved;
        });
    }
}

// The document has no element holding a duplo number, so the change has nothing to write to. The
// failure comes before SetLoadTarget, and the reservation is still unfilled.
TEST(Load, AMissingDuploNumberToChangeFailsWith110) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        proxy->options->changeDuploNo = true;
        proxy->RaiseAssignePlaces();
        proxy->RaiseStartLoad(xmldom::Document::parse("<ToolList><DataElem/></ToolList>").documentElement());
        EXPECT_THAT(s.ReportCodes(), ElementsAre(110));
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "SetError"));
        EXPECT_THAT(s.Reservations(), ElementsAre(7));
    });
}

// A host that raises OnStartLoad again gets it refused: without a new
// assignment the tool would go into a second place with a second record.
// A new assignment starts a new load.
TEST(Load, ASecondStartWithoutANewAssignmentIsRefused) {
    for (const bool reserved : {true, false}) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(7);
            if (reserved) proxy->RaiseAssignePlaces();
            const xmldom::Document tool = ToolDocument("DRILL_8", 1);
            proxy->RaiseStartLoad(tool.documentElement());
            ASSERT_EQ(proxy->CallNames().back(), "StartLoadDone") << reserved;
            // The first load lies in place 7 with a reservation and in place 1 without. Comparing
            // the whole list of taken places covers both and would reveal a second copy anywhere.
            const auto placed = s.container->TakenPlaces();
            proxy->ClearCalls();

            proxy->RaiseStartLoad(tool.documentElement());
            ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError")) << reserved;
            const auto reports = s.Reports();
            ASSERT_EQ(reports.size(), 1u) << reserved;
            EXPECT_EQ(reports[0].code, 115) << reserved;
            EXPECT_EQ(proxy->Calls()[0].code, 2) << reserved;
            // The proxy's text carries the report number without its sign, which lets the host's
            // message be matched to the report in the trace.
            EXPECT_EQ(proxy->Calls()[0].text, std::to_string(std::abs(reports[0].reportNo))) << reserved;
            EXPECT_EQ(s.container->TakenPlaces(), placed) << reserved << ": the tool is in one place";
            EXPECT_EQ(s.Views().GetViewIdCount(), 1) << reserved;

            proxy->ClearCalls();
            // The target moves to place 8 because place 7 holds the first tool in the reserved
            // run; assigning it again would run into a taken place.
            proxy->target->placeNo = 8;
            proxy->RaiseAssignePlaces();
            proxy->RaiseStartLoad(ToolDocument("DRILL_9", 1).documentElement());
            EXPECT_EQ(proxy->CallNames().back(), "StartLoadDone") << reserved << ": a new assignment loads again";
            EXPECT_EQ(s.Views().GetViewIdCount(), 2) << reserved;
        });
    }
}

// With place 1 taken the search names 2. The list of taken places is unchanged afterwards, so a
// later load has to reserve or search for itself.
TEST(SearchFreeTarget, NamesTheFirstFreePlaceAndReservesNothing) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        s.PutTool(1, "A");
        auto proxy = s.LoadProxy(0);
        proxy->RaiseSearchFreeTarget();
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetFreeTarget"));
        EXPECT_EQ(proxy->Calls()[0].container, s.container);
        EXPECT_EQ(proxy->Calls()[0].placeNo, 2);
        EXPECT_EQ(s.Lines().back(), "RPCHandlingWorker.OnSearchFreeTarget() ContainerObj.FindFreePlaceNo = (2)");
        EXPECT_THAT(s.container->TakenPlaces(), ElementsAre(1));
    });
}

TEST(SearchFreeTarget, AFullContainerNamesNoTarget) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        for (int32_t placeNo = 1; placeNo <= s.container->PlaceCount(); ++placeNo) s.PutTool(placeNo, "T");
        auto proxy = s.LoadProxy(0);
        // Trace is switched off before the event, yet both lines are expected below: they have to
        // be written whatever the switch says.
        s.host.Trace().SetAllOn(false);
        proxy->RaiseSearchFreeTarget();
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetFreeTarget"));
        // A null container together with place 0 is how "no target" is told to the proxy; it is
        // not answered as an error.
        EXPECT_EQ(proxy->Calls()[0].container, nullptr);
        EXPECT_EQ(proxy->Calls()[0].placeNo, 0);
        const auto lines = s.Lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "RPCHandlingWorker.OnSearchFreeTarget() ContainerObj.FindFreePlaceNo = (0)");
        EXPECT_EQ(lines.back(), "RPCHandlingWorker.OnSearchFreeTarget() FreeTarget: 0 (kein Leerplatz gefunden)");
    });
}

TEST(LoadEvents, AFailedAcknowledgmentIsReportedAndAnsweredWith2) {
    struct Case {
        const char* failing;
        int32_t report;
        const char* prefix;
        // A pointer to the raising method lets one loop drive both events, which take no arguments
        // and need no assignment first.
        void (sim::SimHandlingProxy::*raise)() const;
    };
    const Case cases[] = {
        {"HandlingProxy.SetFreeTarget", 90, "RPCHandlingWorker.OnSearchFreeTarget() ",
         &sim::SimHandlingProxy::RaiseSearchFreeTarget},
        {"HandlingProxy.PrepareLoadDone", 100, "RPCHandlingWorker.OnPrepareLoad() ",
         &sim::SimHandlingProxy::RaisePrepareLoad},
    };
    for (const Case& c : cases) {
        InFreshScene<HandlingScene>([&](HandlingScene& s) {
            auto proxy = s.LoadProxy(7);
            s.host.Faults().Throw(c.failing, Error(5, "Ungültiger Prozeduraufruf"));
            ((*proxy).*c.raise)();
            const auto reports = s.Reports();
            ASSERT_EQ(reports.size(), 1u) << c.failing;
            EXPECT_EQ(reports[0].code, c.report);
            EXPECT_EQ(reports[0].text, std::string(c.prefix) + "Ungültiger Prozeduraufruf (5)");
            // The acknowledgment that threw leaves no entry in the proxy's record, so SetError
            // stands alone. The fault is bound to one call name and does not stop this answer.
            ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError"));
            EXPECT_EQ(proxy->Calls()[0].code, 2);
            EXPECT_EQ(proxy->Calls()[0].text, "");
        });
    }
}

}  // namespace
}  // namespace kestwick::test
