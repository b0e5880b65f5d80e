/*
 * Drives unloads by raising the proxy's events (assign, prepare, start, commit) and checks what
 * comes back. The tests share one picture of the state: a stub in the place, a record of the
 * tool's data in the view registry, and the values poked to the host computer. Start hands the
 * record's data to the proxy; commit removes the stub and the record and reports the tool. The
 * parametrised cases at the end cover unloads whose source place has no stub, no tool or no tool
 * data.
 */
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/flr/FlrLink.h"
#include "sim/flr/HostComputer.h"
#include "sim/support/TempFolder.h"
#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A handling scene whose container reaches an in-process host computer,
// which takes the reports of unloaded tools.
struct UnloadScene : HandlingScene {
    // Declared before the computer, whose options are built from its path; being destroyed in
    // reverse order, the folder also outlives this scene's own pointer to the computer.
    sim::TempFolder folder;
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(sim::HostComputerOptions{
        .toolFolder = folder.Path() + "/tools", .exchangeFolder = folder.Path() + "/exchange"});

    // The base scene is complete by now, so its host factory can be given the link before a test
    // raises its first event.
    UnloadScene() { sim::UseInProcessLink(host.Factory(), computer); }
    // The container's link objects and timer go before the host does.
    ~UnloadScene() { rpc->ContainerObj_Free(); }
    UnloadScene(const UnloadScene&) = delete;
    UnloadScene& operator=(const UnloadScene&) = delete;

    // Keeps the values poked to R_DATA_H in the order they came and skips pokes to other items, so
    // a test can compare the whole list.
    std::vector<std::string> Reported() const {
        std::vector<std::string> values;
        for (const auto& poke : computer->Pokes()) {
            if (poke.item == "R_DATA_H") values.push_back(poke.value);
        }
        return values;
    }

    // A tool a load brought into the place: its record is named
    // "UnloadToFLR" and stored under the place.
    std::shared_ptr<sim::SimPlaceAndToolStub> PutLoadedTool(int32_t placeNo, const std::string& toolId) {
        auto stub = PutTool(placeNo, toolId);
        auto record = std::make_shared<ViewId>();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the stub.
        EXPECT_EQ(record->Init(ViewId::kUnloadToFLR, stub, ToolDocument(toolId, 1).documentElement()), 0);
        // The key joins the fixed name and the place number: place 12 gives "UnloadToFLR_12".
        // Commit has to build the same key to find the record.
        Views().AddViewId(record, "UnloadToFLR_" + std::to_string(placeNo));
        return stub;
    }
};

TEST(Unload, WholeUnloadHandsTheDataOverAndReportsTheNewPlace) {
    InFreshScene<UnloadScene>([](UnloadScene& s) {
        s.PutRecordedTool(5, "DRILL_8", 1, "CTX|V1|5");
        // Fetched before the unload, since commit empties the registry. The index counts from 1.
        const xmldom::Node recorded = s.Views().GetViewIdObjektByIndex(1)->ToolXml();
        auto proxy = s.UnloadProxy(5);
        proxy->RaiseAssignePlaces();
        proxy->RaisePrepareUnload();
        proxy->RaiseStartUnload();
        EXPECT_NE(s.StubAt(5), nullptr) << "the stub stays until the commit";
        proxy->RaiseCommitUnload();

        // Start makes two calls, UnloadStarted and then StartUnloadDone, which is why the tool
        // data is looked up at index 3 below.
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PlacesAssigned", "PrepareUnloadDone", "UnloadStarted",
                                                    "StartUnloadDone", "CommitUnloadDone"));
        EXPECT_EQ(proxy->Calls()[3].toolData, recorded) << "the record's own node, not a copy";
        EXPECT_EQ(s.StubAt(5), nullptr);
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);
        // Just the start of the value is fixed: the tool id and its duplo number, here DRILL_8 and
        // 1.
        EXPECT_THAT(s.Reported(), ElementsAre(StartsWith("-|21|DRILL_8,1|")));
        // The target's magazine and place are written into the record's
        // document, which the proxy holds too.
        const xmldom::Element tool = recorded.selectSingleNode("//DataElem").asElement();
        // The node was fetched before the unload, yet it shows the new values, because it still
        // refers to the record's document.
        EXPECT_EQ(tool.getAttribute("Mag"), "2");
        EXPECT_EQ(tool.getAttribute("Place"), "1");
        EXPECT_THAT(s.Lines(), ::testing::Contains(
                                   StartsWith("RPCHandlingWorker.OnStartUnload() Werkzeugdaten geholt: <ToolList>")));
        EXPECT_THAT(s.ReportCodes(), IsEmpty());
    });
}

TEST(Unload, LoadedToolIsRemovedUnderItsPlaceKey) {
    InFreshScene<UnloadScene>([](UnloadScene& s) {
        s.PutLoadedTool(12, "MILL_20");
        auto proxy = s.UnloadProxy(12, "MILL_20");
        // Neither assign nor prepare is raised: start and commit work from the stub and the record
        // alone.
        proxy->RaiseStartUnload();
        proxy->RaiseCommitUnload();
        EXPECT_THAT(proxy->CallNames(), ElementsAre("UnloadStarted", "StartUnloadDone", "CommitUnloadDone"));
        EXPECT_EQ(s.Views().GetViewIdCount(), 0) << "removed as UnloadToFLR_12";
        EXPECT_THAT(s.ReportCodes(), IsEmpty());
    });
}

TEST(Unload, ToolLoadedAndUnloadedAgainLeavesNoRecord) {
    InFreshScene<UnloadScene>([](UnloadScene& s) {
        // The load creates the record by itself here, unlike the tests that put one into the
        // registry by hand.
        auto load = s.LoadProxy(7);
        load->RaiseAssignePlaces();
        load->RaisePrepareLoad();
        const xmldom::Document tool = ToolDocument("DRILL_8", 1);
        load->RaiseStartLoad(tool.documentElement());
        // Start of the load already registers the tool. The check makes sure that the zero count
        // at the end comes from a removal and not from a record that never existed.
        ASSERT_EQ(s.Views().GetViewIdCount(), 1);

        // A second proxy for the same place; stub and registry carry over from the load through
        // the scene.
        auto unload = s.UnloadProxy(7);
        unload->RaiseAssignePlaces();
        unload->RaisePrepareUnload();
        unload->RaiseStartUnload();
        unload->RaiseCommitUnload();
        EXPECT_THAT(unload->CallNames(), ElementsAre("PlacesAssigned", "PrepareUnloadDone", "UnloadStarted",
                                                     "StartUnloadDone", "CommitUnloadDone"));
        EXPECT_EQ(s.Views().GetViewIdCount(), 0) << "removed as UnloadToFLR_7";
        EXPECT_THAT(s.Reported(), ElementsAre(StartsWith("-|21|DRILL_8,1|")));
        EXPECT_THAT(s.ReportCodes(), IsEmpty());
    });
}

TEST(Unload, OnlyTheFirstRecordOfTheToolIsReportedAndRemoved) {
    InFreshScene<UnloadScene>([](UnloadScene& s) {
        s.PutRecordedTool(5, "DRILL_8", 1, "CTX|V1|5");
        auto second = std::make_shared<ViewId>();
        // Same stub and same tool as the first record, but another key, so the tool alone can't
        // tell the two apart.
        EXPECT_EQ(second->Init("CTX|V2|5", s.StubAt(5), ToolDocument("DRILL_8", 1).documentElement()), 0);
        s.Views().AddViewId(second, "CTX|V2|5");
        auto proxy = s.UnloadProxy(5);
        // Commit alone is enough here; it doesn't depend on an earlier start.
        proxy->RaiseCommitUnload();
        EXPECT_THAT(s.Reported(), ElementsAre(StartsWith("-|21|DRILL_8,1|")));
        ASSERT_EQ(s.Views().GetViewIdCount(), 1);
        // The survivor moves up to index 1, which proves that the record added first was the one
        // removed.
        EXPECT_EQ(s.Views().GetViewIdObjektByIndex(1), second);
    });
}

TEST(Unload, RefusedDeletionStillReportsAndAcknowledges) {
    InFreshScene<UnloadScene>([](UnloadScene& s) {
        s.PutRecordedTool(5, "DRILL_8", 1, "CTX|V1|5");
        // A non-zero result makes the host refuse to delete the place.
        s.host.Faults().Return("Container.DeletePlace", 4);
        auto proxy = s.UnloadProxy(5);
        proxy->RaiseCommitUnload();
        // The refusal shows up as report 81 only. The proxy still gets its acknowledgement instead
        // of SetError, the tool is reported and its record goes.
        EXPECT_THAT(s.ReportCodes(), ElementsAre(81));
        EXPECT_THAT(proxy->CallNames(), ElementsAre("CommitUnloadDone"));
        EXPECT_THAT(s.Reported(), ElementsAre(StartsWith("-|21|DRILL_8,1|")));
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);
    });
}

// The checks of the source place, and what the proxy is told.
struct CheckCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    bool stubInPlace;  // false: the source place holds no stub
    bool recorded;     // the tool has a registry record
    // A plain function pointer, so the lambdas in the table can't capture anything; they reach the
    // scene through the proxy.
    void (*raise)(sim::SimHandlingProxy&);
    int32_t report;
    // The full sequence of calls expected; the last one must be the error, since its code and text
    // are checked.
    std::vector<std::string> calls;
    int32_t errorCode;
    // True: the error text is the report's number with the sign turned, so -12 reads "12". False:
    // the text is empty.
    bool errorTextIsReport;
};

// Adds no state; it just carries the case, and the scene is built anew inside the test.
class UnloadChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UnloadChecks, FailAsTheHandlerSays) {
    InFreshScene<UnloadScene>([](UnloadScene& s) {
        const CheckCase& c = GetParam();
        if (c.stubInPlace && c.recorded) s.PutRecordedTool(5, "DRILL_8", 1, "CTX|V1|5");
        if (c.stubInPlace && !c.recorded) s.PutTool(5, "");  // an empty place
        // The record belongs to a stub that is not put into place 5, so the registry is not empty
        // while the source place is.
        if (!c.stubInPlace && c.recorded) {
            auto record = std::make_shared<ViewId>();
            EXPECT_EQ(record->Init("CTX|V1|9", s.host.NewStub(), ToolDocument("DRILL_8", 1).documentElement()), 0);
            s.Views().AddViewId(record, "CTX|V1|9");
        }
        auto proxy = s.UnloadProxy(5);
        c.raise(*proxy);
        // Fatal on a mismatch, because the error text below is compared with the last report,
        // which must exist.
        ASSERT_THAT(s.ReportCodes(), ElementsAre(c.report));
        EXPECT_EQ(proxy->CallNames(), c.calls);
        const sim::ProxyCall& error = proxy->Calls().back();
        EXPECT_EQ(error.code, c.errorCode);
        EXPECT_EQ(error.text, c.errorTextIsReport ? std::to_string(-s.Reports().back().reportNo) : "");
        // A failed check must not tell the host computer that a tool has left.
        EXPECT_THAT(s.Reported(), IsEmpty());
    });
}

// The cases differ in how the error is told: prepare sends an empty text, start and commit send
// the report number. Code 403 is used just for preparing an empty place; the others give 2. In the
// start cases UnloadStarted comes before the error, so the proxy hears of the start even when a
// check fails.
INSTANTIATE_TEST_SUITE_P(Unload, UnloadChecks,
                         ::testing::Values(CheckCase{"PrepareWithoutStub",
                                                     false,
                                                     false,
                                                     [](sim::SimHandlingProxy& p) { p.RaisePrepareUnload(); },
                                                     61,
                                                     {"SetError"},
                                                     2,
                                                     false},
                                           CheckCase{"PrepareOnEmptyPlace",
                                                     true,
                                                     false,
                                                     [](sim::SimHandlingProxy& p) { p.RaisePrepareUnload(); },
                                                     62,
                                                     {"SetError"},
                                                     403,
                                                     false},
                                           CheckCase{"StartWithoutStub",
                                                     false,
                                                     false,
                                                     [](sim::SimHandlingProxy& p) { p.RaiseStartUnload(); },
                                                     71,
                                                     {"UnloadStarted", "SetError"},
                                                     2,
                                                     true},
                                           CheckCase{"StartOnEmptyPlace",
                                                     true,
                                                     false,
                                                     [](sim::SimHandlingProxy& p) { p.RaiseStartUnload(); },
                                                     72,
                                                     {"UnloadStarted", "SetError"},
                                                     2,
                                                     true},
                                           CheckCase{"StartWithoutToolData",
                                                     true,
                                                     false,
                                                     [](sim::SimHandlingProxy& p) {
                                                         // A tool in the place, but no record of its data.
                                                         std::dynamic_pointer_cast<sim::SimContainer>(
                                                             p.source->container)
                                                             ->StubAt(5)
                                                             ->SetToolId("X");
                                                         // Raised after the id is set: with the id still
                                                         // empty, the unload would stop at the empty-place
                                                         // check with 72 and never reach the missing data,
                                                         // which gives 70.
                                                         p.RaiseStartUnload();
                                                     },
                                                     70,
                                                     {"UnloadStarted", "SetError"},
                                                     2,
                                                     true},
                                           CheckCase{"CommitWithoutStubWhileRecordsExist",
                                                     false,
                                                     true,
                                                     [](sim::SimHandlingProxy& p) { p.RaiseCommitUnload(); },
                                                     80,
                                                     {"SetError"},
                                                     2,
                                                     true}),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace kestwick::test
