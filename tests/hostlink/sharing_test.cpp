// Several exchanges against one host computer at the same time, as the
// magazines of a plant make them: each request gets the tool it asked for
// and each report the outcome of its own poke, because the exchanges take
// turns at the host computer's items in the order they started, and every
// way an exchange ends gives up its turn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/hostlink/LinkScene.h"

namespace kestwick::test {
namespace {

constexpr const char* kReportedTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>TOOL</TC_TP2></TC_TP>)"
    R"(</DataElem></ToolList>)";

// An exchange of the scene with a listener of its own, which frees the
// exchange on Notify as the container does, or leaves it to show what the
// exchange's own end does.
template <class Link>
struct Party {
    std::shared_ptr<Listener> heard;
    std::shared_ptr<Link> link;
};

enum class OnNotify { Free, Nothing };

template <class Link>
Party<Link> NewParty(LinkScene& scene, OnNotify onNotify = OnNotify::Free) {
    Party<Link> party{std::make_shared<Listener>(Listener{&scene.Loop(), {}, {}}), Link::Create()};
    if (onNotify == OnNotify::Free) {
        party.heard->then = [link = std::weak_ptr<Link>(party.link)] {
            if (const auto alive = link.lock()) alive->Free();
        };
    }
    if constexpr (std::is_same_v<Link, WzFromFLR>) {
        scene.connections.push_back(party.link->Notify.Connect(party.heard, &Listener::FromFLR_Notify));
    } else {
        scene.connections.push_back(party.link->Notify.Connect(party.heard, &Listener::ToFLR_Notify));
    }
    EXPECT_EQ(party.link->Init(scene.owner), 0);
    return party;
}

// The tool of the document a request handed over.
std::string ToolOf(const Notified& notified) {
    return xmldom::Document::parse(notified.xml).selectSingleNode("//TC_TP/TC_TP2").text();
}

// The host computer gives up the job of its state item, as the Free of the
// exchange that ended would have told it to.
void HostComputerIdle(LinkScene& scene) {
    scene.computer->SetBusyPolls(1);
    scene.computer->Poke("GetState", "-99", scene.client);
}

TEST(Sharing, SecondRequestWaitsForTheFirstAndGetsItsOwnTool) {
    // The order in which the exchanges were made is the order their polls
    // fall due in: either may poll first.
    for (const bool secondMadeFirst : {false, true}) {
        SCOPED_TRACE(secondMadeFirst ? "second made first" : "first made first");
        InFreshScene<LinkScene>([&](LinkScene& scene) {
            // A host computer that takes a request at once: both requests
            // would see it idle.
            scene.computer->SetBusyPolls(0);
            Party<WzFromFLR> second;
            if (secondMadeFirst) second = NewParty<WzFromFLR>(scene);
            Party<WzFromFLR> first = NewParty<WzFromFLR>(scene);
            if (!secondMadeFirst) second = NewParty<WzFromFLR>(scene);

            ASSERT_EQ(first.link->WzDataRequest("DRILL_8", 1), 0);
            ASSERT_EQ(second.link->WzDataRequest("MILL_20", 1), 0);
            // The second waits in state 1 while the first has its turn.
            EXPECT_EQ(scene.Poked("T_DATA_H"), std::vector<std::string>{"-|26|DRILL_8,1"});

            ASSERT_TRUE(scene.Loop().RunUntil([&] { return !second.heard->calls.empty(); }, 60000));
            ASSERT_EQ(first.heard->calls.size(), 1u);
            EXPECT_EQ(first.heard->calls[0].error, 0);
            EXPECT_EQ(ToolOf(first.heard->calls[0]), "DRILL_8");
            EXPECT_EQ(second.heard->calls[0].error, 0);
            EXPECT_EQ(ToolOf(second.heard->calls[0]), "MILL_20");
            EXPECT_EQ(scene.Poked("T_DATA_H"), (std::vector<std::string>{"-|26|DRILL_8,1", "-|26|MILL_20,1"}));
            EXPECT_TRUE(scene.Trace().Errors().empty());
        });
    }
}

// However the exchange holding the turn ends, the one waiting gets it next.
struct HolderEnd {
    const char* name;
    std::function<void(LinkScene&)> setup;  // before the first starts
    int64_t secondAt;                       // when the second starts
    std::function<void(LinkScene&, Party<WzFromFLR>&)> end;
    int32_t notify;  // what the first was told; -1: nothing
};

std::ostream& operator<<(std::ostream& out, const HolderEnd& end) { return out << end.name; }

void BusyForEver(LinkScene& scene) { scene.computer->SetBusyPolls(sim::HostComputer::kBusyForEver); }

bool RunUntilHeard(LinkScene& scene, const Party<WzFromFLR>& party) {
    return scene.Loop().RunUntil([&] { return !party.heard->calls.empty(); }, 60000);
}

const HolderEnd kHolderEnds[] = {
    {"OwnTimeOut", BusyForEver, 1000,
     [](LinkScene& scene, Party<WzFromFLR>& first) {
         ASSERT_TRUE(RunUntilHeard(scene, first));
         HostComputerIdle(scene);
     },
     103},
    // The reply names no file: the first fails while the host computer is
    // idle, so the second finds it idle at its next poll.
    {"Failure", [](LinkScene& scene) { scene.FlrFaults().rDataMReply = "R_DATA_M"; }, 0,
     [](LinkScene& scene, Party<WzFromFLR>& first) {
         ASSERT_TRUE(RunUntilHeard(scene, first));
         scene.FlrFaults().rDataMReply.reset();
     },
     102},
    // Free tells the busy host computer to give up the job itself.
    {"Free", BusyForEver, 1000,
     [](LinkScene& scene, Party<WzFromFLR>& first) {
         scene.Loop().Advance(1000);
         first.link->Free();
         scene.computer->SetBusyPolls(1);
     },
     -1},
    {"Destruction", BusyForEver, 1000,
     [](LinkScene& scene, Party<WzFromFLR>& first) {
         scene.Loop().Advance(1000);
         first.link.reset();
         HostComputerIdle(scene);
     },
     -1},
};

class HolderEnds : public ::testing::TestWithParam<HolderEnd> {};

TEST_P(HolderEnds, GiveTheTurnToTheWaitingRequest) {
    const HolderEnd& c = GetParam();
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        c.setup(scene);
        Party<WzFromFLR> first = NewParty<WzFromFLR>(scene, OnNotify::Nothing);
        Party<WzFromFLR> second = NewParty<WzFromFLR>(scene);
        ASSERT_EQ(first.link->WzDataRequest("DRILL_8", 1), 0);
        scene.Loop().Advance(c.secondAt);
        ASSERT_EQ(second.link->WzDataRequest("MILL_20", 1), 0);
        ASSERT_EQ(scene.Poked("T_DATA_H").size(), 1u);

        c.end(scene, first);
        const std::vector<Notified> firstHeard = first.heard->calls;
        ASSERT_TRUE(RunUntilHeard(scene, second));
        EXPECT_EQ(second.heard->calls[0].error, 0);
        EXPECT_EQ(ToolOf(second.heard->calls[0]), "MILL_20");
        EXPECT_EQ(scene.Poked("T_DATA_H"), (std::vector<std::string>{"-|26|DRILL_8,1", "-|26|MILL_20,1"}));
        ASSERT_EQ(firstHeard.size(), c.notify < 0 ? 0u : 1u);
        if (c.notify >= 0) {
            EXPECT_EQ(firstHeard[0].error, c.notify);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Ends, HolderEnds, ::testing::ValuesIn(kHolderEnds),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Sharing, WaitingRequestsTakeTheirTurnsInTheOrderTheyStarted) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        BusyForEver(scene);
        Party<WzFromFLR> a = NewParty<WzFromFLR>(scene);
        // C is made before B, so C's polls fall due first; B started first
        // all the same.
        Party<WzFromFLR> c = NewParty<WzFromFLR>(scene);
        Party<WzFromFLR> b = NewParty<WzFromFLR>(scene);
        ASSERT_EQ(a.link->WzDataRequest("DRILL_8", 1), 0);
        scene.Loop().Advance(500);
        ASSERT_EQ(b.link->WzDataRequest("MILL_20", 1), 0);
        scene.Loop().Advance(500);
        ASSERT_EQ(c.link->WzDataRequest("TAP_M6", 2), 0);
        scene.Loop().Advance(1000);

        a.link->Free();
        scene.computer->SetBusyPolls(1);
        ASSERT_TRUE(RunUntilHeard(scene, c));
        EXPECT_EQ(scene.Poked("T_DATA_H"),
                  (std::vector<std::string>{"-|26|DRILL_8,1", "-|26|MILL_20,1", "-|26|TAP_M6,2"}));
        for (const auto& [party, tool] : {std::pair{&b, "MILL_20"}, std::pair{&c, "TAP_M6"}}) {
            ASSERT_EQ(party->heard->calls.size(), 1u);
            EXPECT_EQ(party->heard->calls[0].error, 0);
            EXPECT_EQ(ToolOf(party->heard->calls[0]), tool);
        }
    });
}

TEST(Sharing, RequestWaitingPastItsPollingLimitEndsWith101AndLeavesTheQueue) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        // A and B start while the host computer is busy; A queued first.
        scene.FlrFaults().neverIdle = true;
        Party<WzFromFLR> a = NewParty<WzFromFLR>(scene);
        Party<WzFromFLR> b = NewParty<WzFromFLR>(scene, OnNotify::Nothing);
        Party<WzFromFLR> c = NewParty<WzFromFLR>(scene);
        ASSERT_EQ(a.link->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_EQ(b.link->WzDataRequest("MILL_20", 1), 0);
        // The host computer becomes idle; A pokes, and keeps its turn while
        // the host computer's reply names no file.
        scene.Loop().Advance(10000);
        scene.FlrFaults().neverIdle = false;
        scene.FlrFaults().rDataMReply = "0|26|DRILL_8,1";
        scene.Loop().Advance(10000);
        ASSERT_EQ(c.link->WzDataRequest("TAP_M6", 2), 0);

        // B waited for its turn from its start until its polling limit.
        ASSERT_TRUE(RunUntilHeard(scene, b));
        EXPECT_EQ(b.heard->calls[0].error, 101);
        EXPECT_EQ(b.heard->calls[0].at, 30500);
        // A gets its reply, and C, queued behind B, has the next turn.
        scene.Loop().Advance(2000);
        scene.FlrFaults().rDataMReply.reset();
        ASSERT_TRUE(RunUntilHeard(scene, c));
        EXPECT_EQ(ToolOf(a.heard->calls.at(0)), "DRILL_8");
        EXPECT_EQ(c.heard->calls[0].error, 0);
        EXPECT_EQ(ToolOf(c.heard->calls[0]), "TAP_M6");
        EXPECT_EQ(scene.Poked("T_DATA_H"), (std::vector<std::string>{"-|26|DRILL_8,1", "-|26|TAP_M6,2"}));
    });
}

// The host computer's busy job belongs to the exchange holding the turn: a
// waiting one that is freed leaves it alone.
TEST(Sharing, WaitingRequestFreedLeavesTheHoldersJobAlone) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        BusyForEver(scene);
        Party<WzFromFLR> holder = NewParty<WzFromFLR>(scene);
        Party<WzFromFLR> waiting = NewParty<WzFromFLR>(scene);
        ASSERT_EQ(holder.link->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_EQ(waiting.link->WzDataRequest("MILL_20", 1), 0);
        scene.Loop().Advance(1000);
        waiting.link->Free();
        EXPECT_TRUE(scene.Poked("GetState").empty());
        ASSERT_TRUE(RunUntilHeard(scene, holder));
        EXPECT_EQ(holder.heard->calls[0].error, 103);
        EXPECT_EQ(scene.Poked("GetState"), std::vector<std::string>{"-99"}) << "the holder's own job";
        EXPECT_EQ(scene.Poked("T_DATA_H"), std::vector<std::string>{"-|26|DRILL_8,1"});
    });
}

TEST(Sharing, EachReportReadsTheOutcomeOfItsOwnPoke) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        const xmldom::Document tool = xmldom::Document::parse(kReportedTool);
        // The host computer takes a report at once; the first report's job
        // succeeds, the second's fails.
        scene.computer->SetBusyPolls(0);
        Party<WzToFLR> first = NewParty<WzToFLR>(scene);
        Party<WzToFLR> second = NewParty<WzToFLR>(scene);
        ASSERT_EQ(first.link->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1), 0);
        scene.FlrFaults().failJobs = true;
        ASSERT_EQ(second.link->WzDataPoke(tool.documentElement(), 21, "MILL_20", 1), 0);
        ASSERT_EQ(scene.Poked("R_DATA_H").size(), 1u);

        ASSERT_TRUE(scene.Loop().RunUntil([&] { return !second.heard->calls.empty(); }, 60000));
        ASSERT_EQ(first.heard->calls.size(), 1u);
        EXPECT_EQ(first.heard->calls[0].error, 0);
        EXPECT_EQ(second.heard->calls[0].error, 102);
        const std::vector<std::string> reports = scene.Poked("R_DATA_H");
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_TRUE(reports[0].starts_with("-|27|DRILL_8,1|"));
        EXPECT_TRUE(reports[1].starts_with("-|21|MILL_20,1|"));
        EXPECT_EQ(scene.ErrorCodes(trace::kWzToFLR), std::vector<int32_t>{64});
    });
}

// Requests and reports use different items: a report waiting on the host
// computer holds back no request.
TEST(Sharing, RequestIsNotHeldBackByAWaitingReport) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        const xmldom::Document tool = xmldom::Document::parse(kReportedTool);
        BusyForEver(scene);
        Party<WzToFLR> report = NewParty<WzToFLR>(scene);
        Party<WzFromFLR> request = NewParty<WzFromFLR>(scene);
        ASSERT_EQ(report.link->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1), 0);
        scene.computer->SetBusyPolls(1);
        ASSERT_EQ(request.link->WzDataRequest("MILL_20", 1), 0);
        ASSERT_TRUE(RunUntilHeard(scene, request));
        EXPECT_EQ(request.heard->calls[0].error, 0);
        EXPECT_EQ(request.heard->calls[0].at, 1000);
        EXPECT_TRUE(report.heard->calls.empty());
    });
}

}  // namespace
}  // namespace kestwick::test
