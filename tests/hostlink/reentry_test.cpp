// A host that runs its event loop while a data-link call waits raises the
// exchange's own timers, or frees it, inside the exchange's run: the run
// must not run inside itself (poking twice, or notifying twice), and a Free
// inside it must end the exchange quietly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <kestwick/host/lunet.h>
#include "sim/flr/ForwardingLunet.h"
#include "tests/hostlink/LinkScene.h"
#include "tests/support/ReentrantLunet.h"

namespace kestwick::test {
namespace {

constexpr const char* kTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP2>DRILL_8</TC_TP2></TC_TP></DataElem></ToolList>)";

enum class Kind { Request, Report };
enum class Reaction { PollingTick, TimeOut, Free };

struct Reentry {
    const char* name;
    Kind kind;
    int32_t action;  // the call the host reacts inside
    Reaction reaction;
};

std::ostream& operator<<(std::ostream& out, const Reentry& reentry) { return out << reentry.name; }

// Raises the events of the scene's timers of that name that are on, as
// the host's loop would when they fall due.
void RaiseTimers(LinkScene& scene, const std::string& name) {
    for (const auto& timer : scene.Loop().Timers()) {
        if (timer->TimerName() == name && timer->IsEnabled()) timer->OnTimer.Raise();
    }
}

class Reentries : public ::testing::TestWithParam<Reentry> {};

TEST_P(Reentries, NestedRunReturnsAtOnce) {
    const Reentry& c = GetParam();
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        const auto reaction = std::make_shared<std::function<void()>>();
        const auto inner = scene.factory->GetLunetCreator();
        scene.factory->SetLunetCreator([inner, action = c.action, reaction] {
            return sim::ForwardingLunet::Create<ReentrantLunet>(inner(), action, reaction);
        });
        const bool request = c.kind == Kind::Request;
        const std::string item = request ? "T_DATA_H" : "R_DATA_H";
        const xmldom::Document tool = xmldom::Document::parse(kTool);
        std::shared_ptr<Exchange> exchange;
        if (request) {
            exchange = scene.NewRequest();
        } else {
            exchange = scene.NewReport();
        }
        // The listener frees the exchange on Notify, as the container does.
        scene.listener->then = [&] { exchange->Free(); };
        *reaction = [&] {
            switch (c.reaction) {
            case Reaction::PollingTick: RaiseTimers(scene, request ? "tmrSSW_T_DATA_H" : "tmrSSW_R_DATA_H"); break;
            case Reaction::TimeOut: RaiseTimers(scene, "tmrTimeOut"); break;
            case Reaction::Free: exchange->Free(); break;
            }
        };
        if (request) {
            ASSERT_EQ(std::static_pointer_cast<WzFromFLR>(exchange)->WzDataRequest("DRILL_8", 1), 0);
        } else {
            ASSERT_EQ(std::static_pointer_cast<WzToFLR>(exchange)->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1),
                      0);
        }
        scene.Loop().Advance(60000);
        EXPECT_FALSE(*reaction) << "the host never reacted";

        EXPECT_EQ(scene.Poked(item).size(), 1u);
        EXPECT_TRUE(scene.Loop().Timers().empty());
        if (c.reaction == Reaction::Free) {
            // Ended without a word.
            EXPECT_TRUE(scene.listener->calls.empty());
        } else {
            // The exchange runs to its end once, as without the reaction.
            ASSERT_EQ(scene.listener->calls.size(), 1u);
            EXPECT_EQ(scene.listener->calls[0].error, 0);
            EXPECT_EQ(scene.listener->calls[0].at, 1000);
        }
        EXPECT_TRUE(scene.Trace().Errors().empty());
    });
}

INSTANTIATE_TEST_SUITE_P(
    InsideCalls, Reentries,
    ::testing::Values(
        Reentry{"RequestPollingTickInsideThePoke", Kind::Request, host::kLunetPoke, Reaction::PollingTick},
        Reentry{"RequestPollingTickInsideTheRequest", Kind::Request, host::kLunetRequest, Reaction::PollingTick},
        Reentry{"RequestTimeOutInsideTheRequest", Kind::Request, host::kLunetRequest, Reaction::TimeOut},
        Reentry{"RequestFreedInsideThePoke", Kind::Request, host::kLunetPoke, Reaction::Free},
        Reentry{"RequestFreedInsideTheRequest", Kind::Request, host::kLunetRequest, Reaction::Free},
        Reentry{"ReportPollingTickInsideThePoke", Kind::Report, host::kLunetPoke, Reaction::PollingTick},
        Reentry{"ReportFreedInsideThePoke", Kind::Report, host::kLunetPoke, Reaction::Free}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A request freed inside its poke has given up its turn: the next request
// gets the host computer.
TEST(Reentry, RequestFreedInsideItsPokeLeavesTheTurnFree) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        const auto reaction = std::make_shared<std::function<void()>>();
        const auto inner = scene.factory->GetLunetCreator();
        scene.factory->SetLunetCreator([inner, reaction] {
            return sim::ForwardingLunet::Create<ReentrantLunet>(inner(), host::kLunetPoke, reaction);
        });
        std::shared_ptr<WzFromFLR> freed = scene.NewRequest();
        *reaction = [&] { freed->Free(); };
        ASSERT_EQ(freed->WzDataRequest("DRILL_8", 1), 0);
        freed.reset();

        auto next = scene.NewRequest();
        ASSERT_EQ(next->WzDataRequest("MILL_20", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_EQ(scene.listener->calls[0].error, 0);
        EXPECT_NE(scene.listener->calls[0].xml.find("MILL_20"), std::string::npos);
    });
}

}  // namespace
}  // namespace kestwick::test
