// How an exchange ends when the host computer does not play along: the
// Notify code and its time on the virtual clock, the failure reports on
// the way and their texts, and an empty document for a failed request.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/hostlink/LinkScene.h"

namespace kestwick::test {
namespace {

enum class Kind { Request, Report };

constexpr const char* kTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP2>DRILL_8</TC_TP2></TC_TP></DataElem></ToolList>)";

struct Ending {
    const char* name;
    Kind kind;
    std::function<void(LinkScene&)> setup;
    int32_t notify;
    int64_t at;                   // loop time of Notify; the poke is at 0
    std::vector<int32_t> errors;  // failure codes of the exchange's module
    std::string toolId = "DRILL_8";
};

std::ostream& operator<<(std::ostream& out, const Ending& ending) { return out << ending.name; }

// The texts of the failures an exchange detects itself.
const std::map<std::pair<Kind, int32_t>, std::string> kTexts = {
    {{Kind::Request, 61}, "WzFromFLR.SSW_T_DATA_H: T_DATA_H schreiben fehlgeschlagen"},
    {{Kind::Request, 62}, "WzFromFLR.SSW_T_DATA_H: R_DATA_H lesen fehlgeschlagen"},
    {{Kind::Request, 63}, "WzFromFLR.SSW_T_DATA_H: WZ-Daten Datei auswerten fehlgeschlagen"},
    {{Kind::Request, 64}, "WzFromFLR.SSW_T_DATA_H: T_DATA_H Fehler vom FLR"},
    {{Kind::Report, 61}, "WzToFLR.SSW_R_DATA_H: R_DATA_H schreiben fehlgeschlagen"},
    {{Kind::Report, 64}, "WzToFLR.SSW_R_DATA_H: R_DATA_H Fehler vom FLR"},
};

void BusyForEver(LinkScene& scene) { scene.computer->SetBusyPolls(sim::HostComputer::kBusyForEver); }
void NeverIdle(LinkScene& scene) { scene.FlrFaults().neverIdle = true; }
void FailJobs(LinkScene& scene) { scene.FlrFaults().failJobs = true; }
void RefusePokes(LinkScene& scene) { scene.FlrFaults().refusePokes = true; }
std::function<void(LinkScene&)> Reply(std::string text) {
    return [text](LinkScene& scene) { scene.FlrFaults().rDataMReply = text; };
}

// Polls that see the host computer done from 1000 ms on, each failing on a
// reply without a path, until the time-out ends the wait at 30000 ms.
const std::vector<int32_t> kFailedPollsUntilTimeOut(58, 60);

class Endings : public ::testing::TestWithParam<Ending> {};

TEST_P(Endings, EndWithTheirCodeAtTheirTime) {
    const Ending& ending = GetParam();
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        const int32_t module = ending.kind == Kind::Request ? trace::kWzFromFLR : trace::kWzToFLR;
        const xmldom::Document tool = xmldom::Document::parse(kTool);
        std::shared_ptr<Exchange> exchange;
        if (ending.kind == Kind::Request) {
            auto request = scene.NewRequest();
            ending.setup(scene);
            ASSERT_EQ(request->WzDataRequest(ending.toolId, 1), 0);
            exchange = request;
        } else {
            auto report = scene.NewReport();
            ending.setup(scene);
            ASSERT_EQ(report->WzDataPoke(tool.documentElement(), 27, ending.toolId, 1), 0);
            exchange = report;
        }
        ASSERT_TRUE(scene.RunUntilNotified());

        ASSERT_EQ(scene.listener->calls.size(), 1u);
        EXPECT_EQ(scene.listener->calls[0].error, ending.notify);
        EXPECT_EQ(scene.listener->calls[0].at, ending.at);
        // A failed request hands over a new, empty document.
        EXPECT_EQ(scene.listener->calls[0].xml, "");
        EXPECT_EQ(scene.ErrorCodes(module), ending.errors);
        for (const auto& entry : scene.Trace().Errors(module)) {
            const auto text = kTexts.find({ending.kind, entry.code});
            if (text != kTexts.end()) {
                EXPECT_EQ(entry.text, text->second);
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, Endings,
    ::testing::Values(
        Ending{"RequestBusyForEver", Kind::Request, BusyForEver, 103, 30000, {}},
        Ending{"RequestNeverIdle", Kind::Request, NeverIdle, 101, 30500, {}},
        Ending{"RequestFailedByHostComputer", Kind::Request, FailJobs, 102, 1000, {64}},
        Ending{"RequestOfUnknownTool", Kind::Request, [](LinkScene&) {}, 102, 1000, {64}, "NO_SUCH_TOOL"},
        Ending{"RequestPokeRefused", Kind::Request, RefusePokes, 102, 0, {30, 61}},
        Ending{"RequestOfToolIdWithPath", Kind::Request, [](LinkScene&) {}, 102, 0, {30, 61}, "../DRILL_8"},
        Ending{"RequestReplyFails",
               Kind::Request,
               [](LinkScene& s) { s.FlrFaults().failRequests = true; },
               102,
               1000,
               {40, 62}},
        Ending{"RequestReplyIsItsOwnName", Kind::Request, Reply("R_DATA_M"), 102, 1000, {62}},
        Ending{"RequestReplyIsItsOwnNameInLowerCase", Kind::Request, Reply("r_data_m"), 102, 1000, {62}},
        Ending{"RequestReplyWithoutPath", Kind::Request, Reply("0|26|DRILL_8,1"), 103, 30000, kFailedPollsUntilTimeOut},
        Ending{"RequestFileDoesNotConvert",
               Kind::Request,
               [](LinkScene& s) { s.FlrFaults().malformedFiles = true; },
               102,
               1000,
               {63}},
        Ending{"RequestReplyNamesMissingFile", Kind::Request, Reply("0|1|2|/nonexistent/T1.wzd|x"), 102, 1000, {63}},
        Ending{"ReportBusyForEver", Kind::Report, BusyForEver, 103, 30000, {}},
        Ending{"ReportNeverIdle", Kind::Report, NeverIdle, 101, 30500, {}},
        Ending{"ReportFailedByHostComputer", Kind::Report, FailJobs, 102, 1000, {64}},
        Ending{"ReportPokeRefused", Kind::Report, RefusePokes, 102, 0, {30, 61}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Endings, RefusedToolIdWritesNothing) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("../../etc/DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_EQ(scene.listener->calls[0].error, 102);
        EXPECT_TRUE(std::filesystem::is_empty(scene.computer->Options().exchangeFolder));
    });
}

TEST(Endings, SyncPokeFailureNamesItemValueTopicAndLastError) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        scene.FlrFaults().refusePokes = true;
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].code, 30);
        EXPECT_EQ(errors[0].text,
                  "WzFromFLR.SyncPoke: Daten vom FLR abgelehnt (5) : Item -> T_DATA_H : Value -> -|26|DRILL_8,1"
                  ": ServiceTopic->Ostrac|RPC: LastError->5");
    });
}

TEST(Endings, FailuresAreReportedWithTracingOff) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        scene.Trace().SetAllOn(false);
        scene.FlrFaults().failJobs = true;
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_TRUE(scene.Trace().Lines(trace::kWzFromFLR).empty());
        EXPECT_EQ(scene.ErrorCodes(trace::kWzFromFLR), std::vector<int32_t>{64});
    });
}

}  // namespace
}  // namespace kestwick::test
