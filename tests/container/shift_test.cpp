// Several tools in flight, copies of one tool, two containers on one host
// thread and two handlings for one place, driven as a host runs a shift.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "tests/container/TwoMagazinesScene.h"
#include "tests/support/ErrorCodes.h"

namespace kestwick::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<int32_t> SetErrorCodes(const sim::SimHandlingProxy& proxy) {
    std::vector<int32_t> codes;
    for (const auto& call : proxy.Calls()) {
        if (call.name == "SetError") codes.push_back(call.code);
    }
    return codes;
}

// Writes to State from `from` on.
std::vector<int16_t> StatesSince(const sim::SimContainer& container, std::size_t from) {
    const auto& states = container.States();
    return {states.begin() + static_cast<std::ptrdiff_t>(from), states.end()};
}

// Three tools leave the magazine back to back while the host computer is
// busy: each report waits its turn and reaches the host computer, and
// State stays 1 until the last of them has ended.
TEST(Shift, EveryReportOfToolsThatLeftRunsToItsEnd) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(4);
        for (int32_t placeNo : {1, 2, 3}) s.Arrived(s.container, placeNo, "T" + std::to_string(placeNo));
        const std::size_t before = s.container->States().size();
        for (int32_t placeNo : {1, 2, 3}) {
            const auto proxy = s.Unload(s.container, placeNo, "T" + std::to_string(placeNo));
            EXPECT_EQ(proxy->CallNames().back(), "CommitUnloadDone");
        }
        s.Run(30000);
        EXPECT_THAT(s.Reported(), UnorderedElementsAre("21|T1,1", "21|T2,1", "21|T3,1"));
        std::vector<int16_t> states = StatesSince(*s.container, before);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), 2);
        states.pop_back();
        EXPECT_THAT(states, Each(1)) << "State is 1 while any report runs";
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// A request and an unload report that overlap: State goes back to 2 only
// when both have ended.
TEST(Shift, StateIsOneWhileARequestOrAReportRuns) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(2);
        s.Load(s.container, 7, "T7");
        s.Select(1, "DRILL_8", 1);
        const std::size_t before = s.container->States().size();
        s.Select(2, "DRILL_8", 1);
        s.Run(30000);
        EXPECT_THAT(s.Reported(), ElementsAre("27|T7,1"));
        EXPECT_EQ(s.container->StubAt(1)->ToolId(), "DRILL_8");
        std::vector<int16_t> states = StatesSince(*s.container, before);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), 2);
        states.pop_back();
        EXPECT_THAT(states, Each(1));
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// Two magazines select at once against a host computer that answers at
// once: the second request waits until the first has its reply, and each
// magazine places the tool it asked for.
TEST(Shift, TwoMagazinesRequestingAtOnceEachPlaceTheirOwnTool) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(0);
        for (RPCContainer* in : {s.rpc.get(), s.rpc2.get()}) s.SelectIn(*in, 1, "", 0);
        s.SelectIn(*s.rpc, 2, "DRILL_8", 1);
        s.SelectIn(*s.rpc2, 2, "MILL_20", 1);
        EXPECT_THAT(s.Poked("T_DATA_H"), ElementsAre("-|26|DRILL_8,1"));
        EXPECT_EQ(s.container2->State(), 1) << "the second request waits";

        s.Run(3000);
        EXPECT_THAT(s.Poked("T_DATA_H"), ElementsAre("-|26|DRILL_8,1", "-|26|MILL_20,1"));
        for (const auto& [in, tool] : {std::pair{s.container, "DRILL_8"}, std::pair{s.container2, "MILL_20"}}) {
            EXPECT_THAT(in->TakenPlaces(), ElementsAre(1));
            EXPECT_EQ(in->StubAt(1)->HeldToolId(), tool);
            ViewIdRegistry& records = s.ComponentOf(in).ViewIds();
            ASSERT_EQ(records.GetViewIdCount(), 1);
            EXPECT_EQ(records.GetViewIdObjektByIndex(1)->ViewName(), "CTX|V1|1");
            EXPECT_EQ(records.GetViewIdObjektByIndex(1)->ToolStub(), in->StubAt(1));
            EXPECT_EQ(in->State(), 2);
        }
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// The second magazine's unload report starts while the first's waits for
// the host computer's answer, and the host computer fails the second: the
// first is told its own success, the second its failure.
TEST(Shift, OverlappingReportsOfTwoMagazinesEachGetTheirOwnOutcome) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(0);
        s.Load(s.container, 5, "T1");
        s.Run(750);  // the first report has poked
        ASSERT_THAT(s.Reported(), ElementsAre("27|T1,1"));
        s.computer->Faults().failJobs = true;
        s.Load(s.container2, 5, "T2");
        s.Run(500);
        // The first report has ended as it went, while the second runs.
        EXPECT_THAT(s.container->TakenPlaces(), IsEmpty());
        EXPECT_THAT(s.container2->TakenPlaces(), ElementsAre(5));
        EXPECT_THAT(s.Errors(), IsEmpty());
        s.Run(3000);
        EXPECT_THAT(s.Reported(), ElementsAre("27|T1,1", "27|T2,1"));
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(211)) << "only the second report failed";
        for (const auto& in : {s.container, s.container2}) {
            EXPECT_THAT(in->TakenPlaces(), IsEmpty());
            EXPECT_EQ(s.ComponentOf(in).ViewIds().GetViewIdCount(), 0);
            EXPECT_EQ(in->State(), 2);
        }
    });
}

// Two containers on one thread, each with a tool in its place 3 and its own
// loads, place-data commands and unloads: every tool is reported once, by
// its own container, and neither touches the other's records.
TEST(Shift, TwoContainersOnOneThreadKeepTheirOwnTools) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(2);
        EXPECT_EQ(s.Load(s.container, 3, "T1")->CallNames().back(), "StartLoadDone");
        EXPECT_EQ(s.Load(s.container2, 3, "T2")->CallNames().back(), "StartLoadDone") << "its own place 3";
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdCount(), 1);
        EXPECT_EQ(s.rpc2->ViewIds().GetViewIdCount(), 1);

        auto read = s.host.NewPlaceDataProxy();
        read->toolStub = s.container2->StubAt(3);
        s.rpc2->ContainerObj_Notify(host::PLACE_DATA, read);
        read->RaiseNewCommand(host::PROXY_READ_DATA);
        ASSERT_THAT(read->CommandResults(), ElementsAre(21));
        EXPECT_EQ(read->ToolDataGiven().at(0).selectSingleNode("//TC_TP/TC_TP2").text(), "T2");

        // A tool loaded into C2 and unloaded again before its report.
        s.Load(s.container2, 5, "T5");
        const auto unload = s.Unload(s.container2, 5, "T5");
        EXPECT_EQ(unload->Calls().at(unload->Calls().size() - 2).toolData.selectSingleNode("//TC_TP/TC_TP2").text(),
                  "T5");
        EXPECT_EQ(s.container->StubAt(3)->ToolId(), "T1") << "C1 is untouched";
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdCount(), 1);

        s.Run(30000);
        EXPECT_THAT(s.Reported(), UnorderedElementsAre("27|T1,1", "27|T2,1", "21|T5,1"));
        EXPECT_EQ(s.container->StubAt(3), nullptr);
        EXPECT_EQ(s.container2->StubAt(3), nullptr);
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdCount(), 0);
        EXPECT_EQ(s.rpc2->ViewIds().GetViewIdCount(), 0);
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// Two handlings load into place 7: the second finds the place taken by the
// first one's reservation and neither takes it over nor removes it.
TEST(Shift, ASecondLoadForAReservedPlaceLeavesTheReservationAlone) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        auto first = s.Proxy(false, s.outside, 1, s.container, 7, "T1");
        first->RaiseAssignePlaces();
        const auto reservation = s.container->StubAt(7);
        ASSERT_NE(reservation, nullptr);

        auto second = s.Proxy(false, s.outside, 2, s.container, 7, "T2");
        second->RaiseAssignePlaces();
        EXPECT_THAT(SetErrorCodes(*second), ElementsAre(402));
        EXPECT_EQ(second->CallNames().back(), "PlacesAssigned");
        second->RaisePrepareLoad();
        second->RaiseStartLoad(ShiftTool("T2").documentElement());
        EXPECT_THAT(SetErrorCodes(*second), ElementsAre(402, 402)) << "another handling's reservation is taken";
        second->RaiseFreePlaces();
        EXPECT_EQ(second->CallNames().back(), "PlacesFreed");
        EXPECT_EQ(s.container->StubAt(7), reservation) << "the first reservation stays";
        EXPECT_EQ(reservation->ToolId(), RPCHandlingWorker::kReservationToolId);

        first->RaisePrepareLoad();
        first->RaiseStartLoad(ShiftTool("T1").documentElement());
        EXPECT_EQ(first->CallNames().back(), "StartLoadDone");
        EXPECT_EQ(s.container->StubAt(7)->ToolId(), "T1");
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdCount(), 1);
    });
}

// The same tool selected twice sits in places 1 and 2: unloading place 2
// reports and removes the record of place 2, and place 1 keeps its data.
TEST(Shift, UnloadingOneCopyLeavesTheOtherCopysRecord) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.Select(1, "DRILL_8", 1);
        s.Select(2, "DRILL_8", 1);
        s.Run(5000);
        s.Select(3, "DRILL_8", 1);
        s.Run(5000);
        ASSERT_EQ(s.container->StubAt(2)->ToolId(), "DRILL_8");
        const auto copy1 = s.container->StubAt(1);
        const xmldom::Node data1 = s.rpc->GetToolDetails(copy1);
        const xmldom::Node data2 = s.rpc->GetToolDetails(s.container->StubAt(2));
        ASSERT_TRUE(data1 && data2 && data1 != data2);

        const auto unload = s.Unload(s.container, 2, "DRILL_8");
        EXPECT_EQ(unload->CallNames().back(), "CommitUnloadDone");
        s.Run(5000);
        EXPECT_THAT(s.Reported(), ElementsAre("21|DRILL_8,1"));
        ASSERT_EQ(s.rpc->ViewIds().GetViewIdCount(), 1);
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdObjektByIndex(1)->ViewName(), "CTX|V1|1");
        EXPECT_EQ(s.rpc->GetToolDetails(copy1), data1) << "place 1 keeps its tool data";
        EXPECT_FALSE(data1.selectSingleNode("//DataElem").asElement().getAttribute("Mag"));
        EXPECT_EQ(data2.selectSingleNode("//DataElem").asElement().getAttribute("Place"), "1");
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// T1's report waits on a busy host computer while T1 is unloaded and T2
// is loaded into the same place: the end of T1's report leaves T2 alone,
// and T2 is reported in its turn.
TEST(Shift, AReportEndingAfterItsToolLeftSparesTheNextTool) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(6);
        s.Load(s.container, 7, "T1");
        s.Run(1000);
        ASSERT_THAT(s.Reported(), ElementsAre("27|T1,1"));
        EXPECT_EQ(s.Unload(s.container, 7, "T1")->CallNames().back(), "CommitUnloadDone");
        EXPECT_EQ(s.Load(s.container, 7, "T2")->CallNames().back(), "StartLoadDone");
        s.Run(30000);
        EXPECT_THAT(s.Reported(), ElementsAre("27|T1,1", "21|T1,1", "27|T2,1"));
        EXPECT_EQ(s.container->StubAt(7), nullptr);
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdCount(), 0);
        EXPECT_THAT(s.Errors(), IsEmpty()) << "a tool that has left already is no error";
    });
}

// A selection refused while a request runs does not rename the running
// request's record.
TEST(Shift, TheArrivedToolIsNamedAfterTheSelectionThatRequestedIt) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.computer->SetBusyPolls(2);
        s.Select(1, "DRILL_8", 1);
        s.Select(2, "DRILL_8", 1);
        auto other = s.host.NewSelectionView();
        other->viewId = "V2";
        other->contextId = "OTHER";
        other->selection = s.host.NewToolSelection();
        other->selection->selectionTime = 3;
        other->selection->toolId = "MILL_20";
        other->selection->duploNo = 1;
        other->selection->selectToolId = true;
        other->selection->selectDuploNo = true;
        s.rpc->ContainerObj_Notify(host::SELECTION_UPDATE, other);
        s.Run(10000);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(11));
        ASSERT_EQ(s.rpc->ViewIds().GetViewIdCount(), 1);
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdObjektByIndex(1)->ViewName(), "CTX|V1|1");
    });
}

TEST(Shift, ASelectionAfterFreeWritesOneReport) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        s.rpc->ContainerObj_Free();
        s.host.Trace().Clear();
        s.Select(1, "DRILL_8", 1);
        s.Select(2, "DRILL_8", 1);
        s.Run(5000);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(20));
        EXPECT_THAT(s.Poked("T_DATA_H"), IsEmpty());
    });
}

TEST(Shift, AToolArrivingInAFullContainerIsNotPlaced) {
    InFreshScene<TwoMagazinesScene>([](TwoMagazinesScene& s) {
        for (int32_t placeNo = 1; placeNo < 2000; ++placeNo) s.container->SetPlace(s.host.NewStub(), placeNo);
        const int64_t placed = s.host.Faults().Calls("Container.SetPlace");
        s.Select(1, "DRILL_8", 1);
        s.Select(2, "DRILL_8", 1);
        s.Run(5000);
        EXPECT_EQ(s.host.Faults().Calls("Container.SetPlace"), placed) << "the host is never asked for place 0";
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(52));
        EXPECT_EQ(s.Errors()[0].text,
                  "RPCContainer.WzFromFLR_Obj_Notify: Anlegen eines neuen Platzes im Garvo fehlgeschlagen");
        EXPECT_EQ(s.rpc->ViewIds().GetViewIdCount(), 0);
        EXPECT_EQ(s.container->State(), 2);
    });
}

}  // namespace
}  // namespace kestwick::test
