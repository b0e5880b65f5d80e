// Set-up and tear-down of an exchange: Init failures and the refused start
// they cause, Free and the "-99" it pokes, a listener that releases the
// exchange inside Notify, a failed run that the next poll repeats, the
// state link's DdeNotify and the instance counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include "common/InstanceCounters.h"
#include "tests/hostlink/LinkScene.h"

namespace kestwick::test {
namespace {

// The one tool the report tests of this file hand over. Its TC_TP2 matches the "DRILL_8" that is
// also passed as the identifier, so document and call name the same tool.
constexpr const char* kTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP2>DRILL_8</TC_TP2></TC_TP></DataElem></ToolList>)";

// Init catches the failure, writes it to the trace and returns the number of that trace entry, not
// the code 10. A start on the exchange left behind like this fails in the same manner with code
// 20, and nothing is poked.
TEST(Init, FailureIsReportedWithCode10AndTheStartIsRefused) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        scene.Faults().Throw("Factory.CreateLunet", Error(429, "Objekt kann nicht erstellt werden"));
        auto request = WzFromFLR::Create();
        const int32_t result = request->Init(scene.owner);
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 10);
        // The text is built from the place, the description of the error and its number in
        // brackets: Error(429, ...) thrown in Init ends as "WzFromFLR.Init ... (429)".
        EXPECT_EQ(errors[0].text, "WzFromFLR.Init Objekt kann nicht erstellt werden (429)");
        EXPECT_EQ(result, errors[0].reportNo);

        // With the fault gone the factory would work again, so the refusal that follows can only
        // stem from the Init that failed.
        scene.Faults().ClearAll();
        const int32_t started = request->WzDataRequest("DRILL_8", 1);
        ASSERT_EQ(scene.ErrorCodes(trace::kWzFromFLR), (std::vector<int32_t>{10, 20}));
        EXPECT_EQ(started, scene.Trace().Errors(trace::kWzFromFLR)[1].reportNo);
        EXPECT_TRUE(scene.computer->Pokes().empty());
    });
}

// The report reads its exchange folder from the host computer during Init, so the requests must
// fail before Init is called. Setting the fault later would leave the report with a folder and the
// export would go ahead.
TEST(Init, ReportWithoutExchangeFolderRefusesToExport) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        scene.FlrFaults().failRequests = true;
        auto report = WzToFLR::Create();
        const int32_t result = report->Init(scene.owner);
        // One failed read leaves two entries: 40 first, then 11 from Init itself. Init returns the
        // number of the second, which is why index 1 is compared below.
        ASSERT_EQ(scene.ErrorCodes(trace::kWzToFLR), (std::vector<int32_t>{40, 11}));
        const auto failure = scene.Trace().Errors(trace::kWzToFLR)[1];
        EXPECT_EQ(failure.text, "WzToFLR.Init: GetPutTmpDir lesen fehlgeschlagen");
        EXPECT_EQ(result, failure.reportNo);

        // Requests work again from here on, yet the start is still refused with 20: a report whose
        // Init failed does not recover by itself.
        scene.FlrFaults().failRequests = false;
        const xmldom::Document tool = xmldom::Document::parse(kTool);
        const int32_t started = report->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1);
        const auto refused = scene.Trace().Errors(trace::kWzToFLR).back();
        EXPECT_EQ(refused.code, 20);
        EXPECT_TRUE(refused.text.starts_with("WzToFLR.WzDataPoke: ")) << refused.text;
        // Only the start and the end of the text are fixed; the description in between is left
        // open, while the error number in brackets must be there.
        EXPECT_TRUE(refused.text.ends_with("(91)")) << refused.text;
        EXPECT_EQ(started, refused.reportNo);
        // Nothing exported, nothing poked, and no timer that could bring a Notify.
        EXPECT_TRUE(std::filesystem::is_empty(scene.computer->Options().exchangeFolder));
        EXPECT_TRUE(scene.computer->Pokes().empty());
        EXPECT_TRUE(scene.Loop().Timers().empty());
        EXPECT_TRUE(scene.Trace().Lines(trace::kXML2ASCII).empty());
    });
}

// A default-constructed node stands for a missing tool element. The report is properly initialised
// here, so the start gets as far as the conversion and fails with 21, not with the 20 of a refused
// start.
TEST(WzDataPoke, AbsentToolElementFailsWith21AndReportsNothing) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        auto report = scene.NewReport();
        const int32_t result = report->WzDataPoke(xmldom::Node(), 27, "DRILL_8", 1);
        const auto failure = scene.Trace().Errors(trace::kWzToFLR).back();
        EXPECT_EQ(failure.code, 21);
        EXPECT_EQ(failure.text, "WzToFLR.WzDataPoke: XML Wz-Daten in ASCII wandeln fehlgeschlagen");
        EXPECT_EQ(result, failure.reportNo);
        // A minute of loop time gives a leftover timer the chance to fire. The caller has learned
        // of the failure from the return value, so a Notify on top of it would report it twice.
        scene.Loop().Advance(60000);
        EXPECT_TRUE(scene.listener->calls.empty());
        EXPECT_TRUE(scene.Poked("R_DATA_H").empty());
    });
}

// An exchange folder that is not an absolute path (the host's working
// folder would hold the file) or holds a control character fails the
// report as a failed export does.
TEST(WzDataPoke, ExchangeFolderThatIsNoAbsolutePathFailsWith21AndWritesNothing) {
    // Two relative paths, one plain and one with a subfolder, and one absolute path that holds an
    // escape byte. The third shows that a leading slash alone is not enough.
    for (const std::string answer : {"victim", "tmp/exchange", "/tmp/a\x1B[2J"}) {
        InFreshScene<LinkScene>([&](LinkScene& scene) {
            const std::filesystem::path working = std::filesystem::current_path();
            // A relative answer would resolve against the working folder, so that is moved into
            // the scene's folder, where a file written by mistake can be found.
            std::filesystem::current_path(scene.folder.Path());
            // The folder stands where the answer leads; nothing may be written into it.
            const std::string folder = answer.starts_with('/') ? answer : scene.folder.File(answer);
            // The folder has to exist, or the export could fail just because it cannot open its
            // file, and the test would pass without the path being checked.
            std::filesystem::create_directories(folder);
            // Has to be set before NewReport, as the folder is asked for during Init.
            scene.FlrFaults().tmpDirReply = answer;
            auto report = scene.NewReport();
            const xmldom::Document tool = xmldom::Document::parse(kTool);
            const int32_t result = report->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1);
            const auto failure = scene.Trace().Errors(trace::kWzToFLR).back();
            EXPECT_EQ(failure.code, 21) << answer;
            EXPECT_EQ(result, failure.reportNo);
            scene.Loop().Advance(60000);
            // The working folder belongs to the whole process, so it is put back before the checks
            // and before the scene ends; later tests would otherwise start in the wrong place.
            std::filesystem::current_path(working);
            EXPECT_TRUE(scene.listener->calls.empty()) << answer;
            EXPECT_TRUE(scene.Poked("R_DATA_H").empty()) << answer;
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << answer;
            // The absolute answer lies outside the scene's folder, so it is removed here by hand.
            std::filesystem::remove_all(folder);
        });
    }
}

// Free pokes "-99" to the state item exactly when it does not read 0 while
// the host computer's job is the exchange's (from its poke to its Notify).
struct FreeCase {
    // Serves as the test's name as well, so it must be unique and hold only characters gtest
    // allows there.
    const char* name;
    // True for a WzToFLR, false for a WzFromFLR; it also decides which state item the "-99" is
    // looked for on.
    bool report;
    // Runs before the exchange is created, so the host computer behaves as wanted from the first
    // call on.
    std::function<void(LinkScene&)> setup;
    // True frees the exchange inside its Notify, false frees it after 2000 ms, while the job is
    // still running.
    bool waitForNotify;
    // The values expected on the state item, in order; an empty list means that Free pokes nothing
    // there.
    std::vector<std::string> stateItemPokes;
};

// Lets gtest print a failing case by its name and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const FreeCase& c) { return out << c.name; }

class Free : public ::testing::TestWithParam<FreeCase> {};

// The exchange is held through its base class, so both kinds share the same checks. The job is
// either still busy, failed or done when Free comes; after a success the state item reads 0 and no
// "-99" may follow.
TEST_P(Free, PokesMinus99OnlyWhenTheHostComputerIsNotIdle) {
    const FreeCase& c = GetParam();
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        c.setup(scene);
        const xmldom::Document tool = xmldom::Document::parse(kTool);
        std::shared_ptr<Exchange> exchange;
        if (c.report) {
            auto report = scene.NewReport();
            ASSERT_EQ(report->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1), 0);
            exchange = report;
        } else {
            auto request = scene.NewRequest();
            ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
            exchange = request;
        }
        if (c.waitForNotify) {
            // Freed in its Notify, as the container does: the host
            // computer's job is still the exchange's own there.
            scene.listener->then = [&] { exchange->Free(); };
            ASSERT_TRUE(scene.RunUntilNotified());
        } else {
            // The poke goes out at once and the host computer stays busy in these cases, so after
            // 2000 ms the exchange is in the middle of its polling.
            scene.Loop().Advance(2000);
        }
        const std::string stateItem = c.report ? "GetRDHState" : "GetState";

        // In the cases that wait for Notify this is already the second Free, so the lists below
        // also show that the "-99" is not poked again.
        exchange->Free();
        EXPECT_EQ(scene.Poked(stateItem), c.stateItemPokes);
        EXPECT_TRUE(scene.Loop().Timers().empty());

        // A second Free finds nothing left to end.
        const auto errorsBefore = scene.Trace().Errors().size();
        exchange->Free();
        EXPECT_EQ(scene.Poked(stateItem), c.stateItemPokes);
        EXPECT_EQ(scene.Trace().Errors().size(), errorsBefore);
        scene.Loop().Advance(60000);
        // No call at all where the exchange was freed while busy, one where Notify had come
        // before.
        EXPECT_LE(scene.listener->calls.size(), 1u);
    });
}

void BusyForEver(LinkScene& scene) { scene.computer->SetBusyPolls(sim::HostComputer::kBusyForEver); }

INSTANTIATE_TEST_SUITE_P(StateItems, Free,
                         ::testing::Values(FreeCase{"RequestWhileBusy", false, BusyForEver, false, {"-99"}},
                                           FreeCase{"RequestAfterHostComputerFailed",
                                                    false,
                                                    [](LinkScene& s) { s.FlrFaults().failJobs = true; },
                                                    true,
                                                    {"-99"}},
                                           FreeCase{"RequestAfterSuccess", false, [](LinkScene&) {}, true, {}},
                                           FreeCase{"ReportWhileBusy", true, BusyForEver, false, {"-99"}},
                                           FreeCase{"ReportAfterSuccess", true, [](LinkScene&) {}, true, {}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Without Init there is no job to end, so Free has to do nothing, the second time as well as the
// first.
TEST(Free, BeforeInitIsHarmless) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        auto request = WzFromFLR::Create();
        request->Free();
        request->Free();
        EXPECT_TRUE(scene.Trace().Errors().empty());
        EXPECT_TRUE(scene.computer->Pokes().empty());
    });
}

// The listener frees and drops its only reference inside Notify, as the
// container does; the run that raised the event must survive that.
TEST(Notify, ListenerMayReleaseTheExchangeInsideTheHandler) {
    // A success and a failed job both end in Notify, and the exchange has to outlive the handler
    // in either case.
    for (const bool succeed : {true, false}) {
        InFreshScene<LinkScene>([&](LinkScene& scene) {
            if (!succeed) scene.FlrFaults().failJobs = true;
            std::shared_ptr<WzFromFLR> request = scene.NewRequest();
            scene.listener->then = [&] {
                request->Free();
                request.reset();
            };
            ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
            ASSERT_TRUE(scene.RunUntilNotified());
            EXPECT_EQ(request, nullptr);
            // The handler dropped the last outside reference, so a count of 0 shows that the
            // exchange does not keep itself alive once the run has returned.
            EXPECT_EQ(InstanceCounter(Counted::WzFromFLR), 0);
            const auto lines = scene.Trace().Lines(trace::kWzFromFLR).size();
            scene.Loop().Advance(60000);
            // An unchanged number of trace lines over a minute shows that no timer event still
            // reaches the released exchange.
            EXPECT_EQ(scene.Trace().Lines(trace::kWzFromFLR).size(), lines);
            EXPECT_EQ(scene.listener->calls.size(), 1u);
        });
    }
}

// A refused poke ends the exchange inside the start operation itself.
TEST(Notify, ListenerMayReleaseTheExchangeDuringTheStart) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        scene.FlrFaults().refusePokes = true;
        std::shared_ptr<WzFromFLR> request = scene.NewRequest();
        scene.listener->then = [&] {
            request->Free();
            request.reset();
        };
        // The handler empties the shared pointer while the call is still running, so the call goes
        // through a plain pointer, which must not be used after it returns.
        WzFromFLR* const started = request.get();
        // The start counts as accepted although the poke was refused: it returns 0, and the
        // failure arrives through Notify as error 102.
        EXPECT_EQ(started->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_EQ(scene.listener->calls.size(), 1u);
        EXPECT_EQ(scene.listener->calls[0].error, 102);
        EXPECT_EQ(InstanceCounter(Counted::WzFromFLR), 0);
        EXPECT_TRUE(scene.Loop().Timers().empty());
    });
}

// The report's counterpart: its Notify comes from a later poll, not from the start, and releasing
// it there must leave neither an instance nor a timer behind.
TEST(Notify, ReportListenerMayReleaseTheExchangeInsideTheHandler) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        const xmldom::Document tool = xmldom::Document::parse(kTool);
        std::shared_ptr<WzToFLR> report = scene.NewReport();
        scene.listener->then = [&] {
            report->Free();
            report.reset();
        };
        ASSERT_EQ(report->WzDataPoke(tool.documentElement(), 27, "DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_EQ(InstanceCounter(Counted::WzToFLR), 0);
        EXPECT_TRUE(scene.Loop().Timers().empty());
    });
}

TEST(StateMachine, FailedRunIsRepeatedByTheNextPoll) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        auto request = scene.NewRequest();
        // The first read of the state item (in state 1) fails.
        scene.Faults().Throw("lunet.Value", Error(13, "Typen unverträglich"), sim::FaultWhen::OnCall(1));
        // The start returns 0 although its first run failed. That run is logged with code 60 and
        // the polling stays on, so the caller hears nothing of the failure.
        ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 60);
        EXPECT_EQ(errors[0].text, "WzFromFLR.SSW_T_DATA_H: Typen unverträglich (13)");
        // Without a state read, the host computer is not known to be idle, so the poke has to wait
        // for the next run.
        EXPECT_TRUE(scene.computer->Pokes().empty());

        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_EQ(scene.listener->calls[0].error, 0);
        // One poll later than the 1000 of an undisturbed request: failed read at 0, poke at 500,
        // busy at 1000, done at 1500.
        EXPECT_EQ(scene.listener->calls[0].at, 1500);
        EXPECT_EQ(scene.Poked("T_DATA_H").size(), 1u);
    });
}

TEST(DdeNotify, AddsOneToFlag) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        auto request = scene.NewRequest();
        int16_t flag = 0;
        request->lunetGetState_DdeNotify(flag);
        EXPECT_EQ(flag, 1);

        // At 32767 adding one would overflow an int16_t. The handler leaves the flag as it is and
        // logs code 50, and no exception reaches the caller.
        flag = std::numeric_limits<int16_t>::max();
        request->lunetGetState_DdeNotify(flag);
        EXPECT_EQ(flag, std::numeric_limits<int16_t>::max());
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 50);
        EXPECT_TRUE(errors[0].text.starts_with("WzFromFLR.lunetGetState_DdeNotify: ")) << errors[0].text;
        EXPECT_TRUE(errors[0].text.ends_with(" (6)")) << errors[0].text;
    });
}

TEST(Counters, BothClassesCountTheirLiveInstances) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        {
            // Neither exchange is initialised: creating them is enough to be counted.
            auto request = WzFromFLR::Create();
            auto report = WzToFLR::Create();
            EXPECT_EQ(InstanceCounter(Counted::WzFromFLR), 1);
            EXPECT_EQ(InstanceCounter(Counted::WzToFLR), 1);
            // Brings the request's count back to 0 while the report's stays at 1, so a line in the
            // trace below could only come from the report.
            request.reset();
            // The report's counter is not part of the counter report.
            LogInstanceCounter();
            EXPECT_TRUE(scene.Trace().Lines(trace::kModGlobal).empty());
        }
        // The block's end has released the report too, so both counts are back where they began.
        EXPECT_EQ(InstanceCounter(Counted::WzFromFLR), 0);
        EXPECT_EQ(InstanceCounter(Counted::WzToFLR), 0);
    });
}

}  // namespace
}  // namespace kestwick::test
