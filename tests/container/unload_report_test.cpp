#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kestwick/xmldom/XmlDom.h>
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "tests/support/ErrorCodes.h"
#include "tests/support/TransferScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

xmldom::Document ToolDocument(const std::string& toolId) {
    return xmldom::Document::parse(
        R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>)" + toolId +
        R"(</TC_TP2></TC_TP><DataElem Index="1"><TC_DP><TC_DP1>200</TC_DP1></TC_DP>)"
        R"(</DataElem></DataElem></ToolList>)");
}

// A tool that a load brought into a place: its stub there, and a record
// under the name and key a load gives it (or another name).
std::shared_ptr<sim::SimPlaceAndToolStub> Loaded(TransferScene& s, int32_t placeNo, const std::string& toolId,
                                                 const std::string& name = ViewId::kUnloadToFLR,
                                                 bool withToolXml = true) {
    const auto stub = s.host.NewStub();
    const xmldom::Document doc = ToolDocument(toolId);
    EXPECT_EQ(s.rpc->XML2PATS(stub, doc), 0);
    EXPECT_EQ(s.container->SetPlace(stub, placeNo), 0);
    const auto record = std::make_shared<ViewId>();
    EXPECT_EQ(record->Init(name, stub, withToolXml ? xmldom::Node(doc.documentElement()) : xmldom::Node()), 0);
    s.Views().AddViewId(record, std::string(ViewId::kUnloadToFLR) + "_" + std::to_string(placeNo));
    return stub;
}

// How many reports the container has started (or tried to).
std::size_t ReportStarts(const TransferScene& s) {
    const std::vector<std::string> lines = s.host.Trace().Lines(trace::kWzToFLR);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "WzToFLR.WzDataPoke():"));
}

// The failure reports of the container, the report and the export, in order.
std::vector<std::pair<int32_t, int32_t>> ReportFailures(const TransferScene& s) {
    std::vector<std::pair<int32_t, int32_t>> failures;
    for (const sim::TraceEntry& entry : s.host.Trace().Errors()) {
        if (entry.module == trace::kRPCContainer || entry.module == trace::kWzToFLR ||
            entry.module == trace::kXML2ASCII) {
            failures.emplace_back(entry.module, entry.code);
        }
    }
    return failures;
}

bool Stored(const TransferScene& s, const std::string& toolId) {
    return std::filesystem::exists(s.computer->ToolFile(toolId, 1));
}

TEST(UnloadReport, MarkedRecordsAreReportedOneAfterTheOther) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        Loaded(s, 3, "T3");
        Loaded(s, 7, "T7");
        s.Run(500);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T3,1|" + s.folder.Path() + "/exchange/Tool")));
        EXPECT_EQ(s.container->State(), 1);
        s.Run(1000);
        EXPECT_EQ(s.container->StubAt(3), nullptr) << "a reported tool leaves the container";
        EXPECT_EQ(s.Views().GetViewIdCount(), 1);
        EXPECT_THAT(s.Poked("R_DATA_H"), SizeIs(1)) << "one report at a time";
        s.Run(2000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T3,1|"), StartsWith("-|27|T7,1|")));
        EXPECT_THAT(s.container->TakenPlaces(), IsEmpty());
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);
        EXPECT_TRUE(Stored(s, "T3") && Stored(s, "T7"));
        EXPECT_EQ(s.container->State(), 2);
        EXPECT_THAT(ErrorCodes(s.Errors()), IsEmpty());
    });
}

TEST(UnloadReport, ReportEndingInErrorStillRemovesStubAndRecord) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.computer->Faults().failJobs = true;
        Loaded(s, 3, "T3");
        s.Run(10000);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(211));
        EXPECT_THAT(s.Poked("R_DATA_H"), SizeIs(1)) << "a failed report is not repeated";
        EXPECT_THAT(s.container->TakenPlaces(), IsEmpty());
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);
        EXPECT_EQ(s.container->State(), 2);
    });
}

TEST(UnloadReport, NameDifferingOnlyInCaseIsNeverReported) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        Loaded(s, 3, "T3", "unloadToFLR");
        s.Run(5000);
        EXPECT_THAT(s.Poked("R_DATA_H"), IsEmpty());
        EXPECT_EQ(s.Views().GetViewIdCount(), 1);
    });
}

// A report that cannot start keeps its tool and holds back no other: the
// walk goes on after it and comes back to it.
TEST(UnloadReport, FailedStartKeepsTheToolAndLetsTheNextOneGo) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        Loaded(s, 3, "T3", ViewId::kUnloadToFLR, false);  // nothing to export
        Loaded(s, 7, "T7");
        s.Run(500);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(201));
        EXPECT_NE(s.container->StubAt(3), nullptr);
        EXPECT_EQ(s.container->State(), 2);
        s.Run(3000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T7,1|")));
        EXPECT_EQ(s.container->StubAt(7), nullptr);
        EXPECT_NE(s.container->StubAt(3), nullptr);
        EXPECT_EQ(s.Views().GetViewIdCount(), 1);
        // T3 is tried again at every tick that T7's report leaves free, once
        // before that report and three times after it; its failure, the same
        // each time, is reported once.
        EXPECT_EQ(ReportStarts(s), 5u);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(201));
    });
}

// A record that can never be reported is tried at every tick as any other;
// its failure is reported once, and again when its cause changes or the
// record is a new one.
TEST(UnloadReport, RecordThatCannotBeReportedReportsItsFailureOncePerCause) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        const auto loadRefusedTool = [&s] {
            Loaded(s, 3, "T3");
            const std::shared_ptr<ViewId> record = s.Views().GetViewIdObjektByIndex(s.Views().GetViewIdCount());
            record->ToolXml().selectSingleNode("//TC_DP1").setText("2\x01");  // the export refuses it
            return record;
        };
        const std::shared_ptr<ViewId> record = loadRefusedTool();
        const std::vector<std::pair<int32_t, int32_t>> once = {
            {trace::kXML2ASCII, 10}, {trace::kWzToFLR, 21}, {trace::kRPCContainer, 201}};
        std::vector<std::pair<int32_t, int32_t>> expected = once;
        s.Run(5000);
        EXPECT_EQ(ReportStarts(s), 10u) << "tried at every tick";
        EXPECT_EQ(ReportFailures(s), expected);

        // Another cause, then the first one again.
        s.computer->Faults().tmpDirReply = "victim";
        s.Run(2000);
        expected.insert(expected.end(), once.begin(), once.end());
        EXPECT_EQ(ReportFailures(s), expected);
        s.computer->Faults().tmpDirReply.reset();
        s.Run(2000);
        expected.insert(expected.end(), once.begin(), once.end());
        EXPECT_EQ(ReportFailures(s), expected);

        // The record ends; the tool loaded again has a record of its own.
        s.Views().RemoveViewId(record);
        ASSERT_EQ(s.container->DeletePlace(s.container->StubAt(3)), 0);
        loadRefusedTool();
        s.Run(2000);
        expected.insert(expected.end(), once.begin(), once.end());
        EXPECT_EQ(ReportFailures(s), expected);
        EXPECT_EQ(ReportStarts(s), 22u);
        EXPECT_EQ(s.container->State(), 2);
    });
}

// After a report the walk begins again at position 1, so that a record
// whose start failed is tried before the ones behind it.
TEST(UnloadReport, AfterAReportTheWalkBeginsAgainAtTheFirstRecord) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        Loaded(s, 3, "T3", ViewId::kUnloadToFLR, false);  // its start fails
        Loaded(s, 5, "T5");
        Loaded(s, 7, "T7");
        std::size_t startsAtSecondReport = 0;
        for (int ms = 0; ms < 10000 && s.Poked("R_DATA_H").size() < 2; ms += 10) {
            s.Run(10);
            startsAtSecondReport = ReportStarts(s);
        }
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T5,1|"), StartsWith("-|27|T7,1|")));
        // T3 was tried before T5's report and once more before T7's.
        EXPECT_EQ(startsAtSecondReport, 4u);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(201));
    });
}

TEST(UnloadReport, ReportObjectThatCannotInitIsRetriedLater) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.computer->Faults().failRequests = true;  // no exchange folder
        Loaded(s, 3, "T3");
        s.Run(1000);
        EXPECT_THAT(s.Poked("R_DATA_H"), IsEmpty());
        EXPECT_NE(s.container->StubAt(3), nullptr);
        EXPECT_EQ(s.container->State(), 2);
        s.computer->Faults().failRequests = false;
        s.Run(3000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T3,1|")));
        EXPECT_EQ(s.container->StubAt(3), nullptr);
    });
}

// A refused poke ends the report inside its own start; the timer must stay
// on for the reports after it.
TEST(UnloadReport, ReportEndingInsideItsStartDoesNotStopTheTimer) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.computer->Faults().refusePokes = true;
        Loaded(s, 3, "T3");
        Loaded(s, 7, "T7");
        s.Run(500);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(211));
        EXPECT_EQ(s.container->StubAt(3), nullptr);
        s.computer->Faults().refusePokes = false;
        s.Run(3000);
        EXPECT_EQ(s.container->StubAt(7), nullptr);
        EXPECT_TRUE(Stored(s, "T7"));
    });
}

// A failure that ends a tick or a report's end settles the report as its
// regular end does: the timer runs on and the container is ready again.
TEST(UnloadReport, GeneralFailuresAreSettled) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        Loaded(s, 3, "T3");
        s.host.Faults().Throw("Container.State.put", Error(91, "x"), sim::FaultWhen::OnCall(1));
        s.Run(500);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(200));
        EXPECT_NE(s.container->StubAt(3), nullptr);
        EXPECT_THAT(s.Poked("R_DATA_H"), IsEmpty());

        // The report's end fails before the record is removed: the tool is
        // reported again on a later tick.
        s.host.Faults().Throw("Container.DeletePlace", Error(91, "x"), sim::FaultWhen::OnCall(1));
        s.Run(2500);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(200, 210));
        s.Run(3000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T3,1|"), StartsWith("-|27|T3,1|")));
        EXPECT_EQ(s.container->StubAt(3), nullptr);
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);
        EXPECT_EQ(s.container->State(), 2);
    });
}

TEST(UnloadReport, FreeEndsARunningReport) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.computer->SetBusyPolls(sim::HostComputer::kBusyForEver);
        Loaded(s, 3, "T3");
        s.Run(1000);
        s.rpc->ContainerObj_Free();
        EXPECT_THAT(s.Poked("GetRDHState"), ElementsAre("-99")) << "a busy host computer is told to stop";
        const auto pokes = s.computer->Pokes().size();
        s.Run(60000);
        EXPECT_EQ(s.computer->Pokes().size(), pokes) << "nothing runs after Free";
    });
}

TEST(SFkt21Report, ReportsTheToolWithFunction21) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        const xmldom::Document doc = ToolDocument("T9");
        s.rpc->R_DATA_H_SFkt21(doc.documentElement());
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|21|T9,1|")));
        EXPECT_EQ(s.container->State(), 1);
        s.Run(2000);
        EXPECT_EQ(s.container->State(), 2);
        EXPECT_TRUE(Stored(s, "T9"));
        EXPECT_THAT(s.container->TakenPlaces(), IsEmpty()) << "the report's stub never goes into the container";
    });
}

// A report that timed out is reported with its tool, whose data did not
// reach the host computer; a failed one has been reported by the link.
TEST(SFkt21Report, TimedOutReportNamesItsTool) {
    struct Case {
        const char* name;
        void (*setup)(sim::HostComputer&);
        std::vector<int32_t> errors;  // of the container
        std::string text;
    };
    const Case cases[] = {
        {"busy for ever",
         [](sim::HostComputer& c) { c.SetBusyPolls(sim::HostComputer::kBusyForEver); },
         {231},
         "RPCContainer.WzToFLR_SFkt21_Obj_Notify: Wz-Daten von Werkzeug T9 Duplo 1 an FLR melden ist "
         "fehlgeschlagen (103)"},
        {"never idle",
         [](sim::HostComputer& c) { c.Faults().neverIdle = true; },
         {231},
         "RPCContainer.WzToFLR_SFkt21_Obj_Notify: Wz-Daten von Werkzeug T9 Duplo 1 an FLR melden ist "
         "fehlgeschlagen (101)"},
        {"failing job", [](sim::HostComputer& c) { c.Faults().failJobs = true; }, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshScene<TransferScene>([&](TransferScene& s) {
            c.setup(*s.computer);
            const xmldom::Document doc = ToolDocument("T9");
            s.rpc->R_DATA_H_SFkt21(doc.documentElement());
            s.Run(40000);
            ASSERT_EQ(ErrorCodes(s.Errors()), c.errors);
            if (!c.text.empty()) {
                EXPECT_EQ(s.Errors().back().text, c.text);
            }
            EXPECT_EQ(s.container->State(), 2);
        });
    }
}

TEST(SFkt21Report, FailedStartIsSettled) {
    InFreshScene<TransferScene>([](TransferScene& s) {
        s.rpc->R_DATA_H_SFkt21(xmldom::Node());
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(39, 221));
        EXPECT_EQ(s.container->State(), 2);
        // The next report is not held back.
        const xmldom::Document doc = ToolDocument("T9");
        s.rpc->R_DATA_H_SFkt21(doc.documentElement());
        s.Run(2000);
        EXPECT_TRUE(Stored(s, "T9"));
    });
}

}  // namespace
}  // namespace kestwick::test
