#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "tests/support/ErrorCodes.h"
#include "tests/support/ReentrantLunet.h"
#include "tests/support/TransferScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Selection, OnlyANewSelectionOfToolAndDuploIsFetched) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.Select(100, "DRILL_8", 1);
        EXPECT_THAT(s.Poked("T_DATA_H"), IsEmpty()) << "the first selection after Init only records its time";
        s.Select(100, "DRILL_8", 1);
        EXPECT_THAT(s.Poked("T_DATA_H"), IsEmpty()) << "a time seen before is no new selection";
        s.Select(101, "DRILL_8", 1, true, false);
        EXPECT_THAT(s.Poked("T_DATA_H"), IsEmpty()) << "no duplo number selected";
        s.Select(102, "DRILL_8", 1);
        EXPECT_THAT(s.Poked("T_DATA_H"), ElementsAre("-|26|DRILL_8,1"));
        // The time is still 102, so another tool id alone sends nothing.
        s.Select(102, "MILL_20", 1);
        EXPECT_THAT(s.Poked("T_DATA_H"), ElementsAre("-|26|DRILL_8,1"));
    });
}

TEST(Selection, ArrivedToolGoesIntoTheFirstFreePlaceWithItsRecord) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        // Place 1 is taken directly on the host, which makes 2 the first free place and adds no
        // record to the registry.
        s.container->SetPlace(s.host.NewStub(), 1);
        s.Select(1, "-", 0);
        s.Select(2, "DRILL_8", 1);
        EXPECT_EQ(s.container->State(), 1) << "a transfer runs";
        s.Run(5000);
        const auto stub = s.container->StubAt(2);
        ASSERT_NE(stub, nullptr);
        EXPECT_EQ(stub->ToolId(), "DRILL_8");
        EXPECT_TRUE(stub->ToolDataValid());
        EXPECT_EQ(s.container->State(), 2);
        ASSERT_EQ(s.Views().GetViewIdCount(), 1);
        // Positions in the registry start at 1. The last part of the record's name is the place
        // the tool was given, here 2.
        const auto record = s.Views().GetViewIdObjektByIndex(1);
        EXPECT_EQ(record->ViewName(), "CTX|V1|2");
        EXPECT_EQ(record->ToolStub(), stub);
        EXPECT_EQ(record->ToolXml().nodeName(), "ToolList");
        EXPECT_THAT(ErrorCodes(s.Errors()), IsEmpty());
    });
}

TEST(Selection, SelectionWhileARequestRunsIsRefusedAndNotFetchedLater) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.Select(1, "-", 0);
        s.Select(2, "DRILL_8", 1);
        s.Select(3, "MILL_20", 1);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(11));
        s.Run(10000);
        // The refused selection is dropped, not queued: even after the first request has ended,
        // only one was sent.
        EXPECT_THAT(s.Poked("T_DATA_H"), ElementsAre("-|26|DRILL_8,1"));
        EXPECT_EQ(s.container->TakenPlaces(), std::vector<int32_t>{1});
    });
}

// Every end of a request leaves the container ready for the next selection.
struct EndCase {
    const char* name;
    void (*arrange)(TransferScene&);
    // In the order in which they are reported.
    std::vector<int32_t> codes;
    int64_t runMs;
    int32_t duploNo = 1;
};

class RequestEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RequestEnd, ReportsAndFetchesTheNextSelection) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.Select(1, "-", 0);
        // Set up after the first selection and before the second, so that the fault meets the
        // request itself.
        GetParam().arrange(s);
        s.Select(2, "DRILL_8", GetParam().duploNo);
        s.Run(GetParam().runMs);
        EXPECT_EQ(ErrorCodes(s.Errors()), GetParam().codes);
        EXPECT_THAT(s.container->TakenPlaces(), IsEmpty());
        EXPECT_EQ(s.container->State(), 2);

        // A case may have changed the host or the computer, so both are put back before the next
        // selection. Its time, 3, is new, and the tool landing in place 1 shows that the failed
        // request left nothing behind.
        s.host.Faults().ClearAll();
        s.computer->Faults() = {};
        s.computer->SetBusyPolls(1);
        s.Select(3, "MILL_20", 1);
        s.Run(5000);
        ASSERT_NE(s.container->StubAt(1), nullptr);
        EXPECT_EQ(s.container->StubAt(1)->ToolId(), "MILL_20");
    });
}

// The run times follow the way each request ends: the time-out needs 31000 to come about, while
// 1000 is enough for the last two cases. The duplo number 40000 lies above 32767, the largest
// signed 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    Selection, RequestEnd,
    ::testing::Values(
        // The arrived file holds no tool parameters: the mapping reports its own
        // failure (31, 30) before the container's.
        EndCase{"DataThatCannotBeMapped",
                [](TransferScene& s) { s.computer->StoreTool("DRILL_8", 1, "CHANDATA(1)\n$TC_DP1[1,1]=200\n"); },
                {31, 30, 51},
                5000},
        EndCase{"HostRefusesThePlace",
                [](TransferScene& s) { s.host.Faults().Return("Container.SetPlace", 7); },
                {52},
                5000},
        EndCase{"TimeOut",
                [](TransferScene& s) { s.computer->SetBusyPolls(sim::HostComputer::kBusyForEver); },
                {55},
                31000},
        // A request object that cannot link to the host computer cannot start.
        EndCase{"InitFails",
                [](TransferScene& s) { s.host.Faults().Throw("Factory.CreateLunet", Error(91, "x")); },
                {12},
                1000},
        EndCase{"DuploNumberBeyond16Bits", [](TransferScene&) {}, {20}, 1000, 40000}),
    [](const auto& testCase) { return testCase.param.name; });

// A host that runs its loop inside the "-99" with which the container's Free
// tells a busy host computer to give up may end the request right there (its
// time-out falls due): the container then releases the request inside that
// very Free, which must still end soundly, and only once.
TEST(Selection, RequestEndedInsideTheFreeThatGivesItUp) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        const auto reaction = std::make_shared<std::function<void()>>();
        const auto inner = s.host.Factory().GetLunetCreator();
        s.host.Factory().SetLunetCreator([inner, reaction] {
            return sim::ForwardingLunet::Create<ReentrantLunet>(inner(), host::kLunetPoke, reaction);
        });
        s.computer->SetBusyPolls(sim::HostComputer::kBusyForEver);
        s.Select(1, "-", 0);
        s.Select(2, "DRILL_8", 1);
        s.Run(1000);
        ASSERT_EQ(s.Poked("T_DATA_H").size(), 1u);
        *reaction = [&s] {
            for (const auto& timer : s.host.Loop().Timers()) {
                if (timer->TimerName() == "tmrTimeOut" && timer->IsEnabled()) timer->OnTimer.Raise();
            }
        };
        s.rpc->ContainerObj_Free();
        EXPECT_FALSE(*reaction) << "the host never reacted";
        EXPECT_EQ(ErrorCodes(s.Errors()), std::vector<int32_t>{55});
        EXPECT_EQ(s.Poked("GetState"), std::vector<std::string>{"-99"});
        EXPECT_TRUE(s.host.Loop().Timers().empty());
    });
}

}  // namespace
}  // namespace kestwick::test
