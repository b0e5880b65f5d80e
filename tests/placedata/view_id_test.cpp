/*
 * Checks a record that holds a view name, a stub and an XML element: what Init stores, what Free
 * lets go, how a missing stub is made on first read, and what reaches the trace. Each test runs
 * its body through OnHostThread on a new simulated host, then compares the record, the host's
 * trace or the instance counter with what is expected. Init returns 0 on success and the number of
 * the reported error on failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "sim/host/FreshThread.h"
#include "sim/host/SimHost.h"

namespace kestwick {
namespace {

using ::testing::ElementsAre;

// The host lives inside the thread's function, so whatever work creates locally is destroyed
// before the host is.
template <class Work>
void OnHostThread(Work&& work) {
    sim::RunOnFreshThread([&] {
        sim::SimHost host;
        work(host);
    });
}

// A failed Init is recorded and the record is still returned: gtest's ASSERT macros cannot be used
// in a function that returns a value.
std::shared_ptr<ViewId> NewRecord(const std::string& name, std::shared_ptr<host::PlaceAndToolStub> stub = nullptr) {
    auto record = std::make_shared<ViewId>();
    EXPECT_EQ(record->Init(name, std::move(stub), {}), 0);
    return record;
}

TEST(ViewIdRecord, InitSetsTheFieldsAndHoldsTheVeryObjects) {
    OnHostThread([](sim::SimHost& host) {
        auto stub = host.NewStub();
        const xmldom::Document doc = xmldom::Document::parse("<ToolList><DataElem Index=\"1\"/></ToolList>");
        ViewId record;
        EXPECT_EQ(record.Init("Ctx|View|3", stub, doc.documentElement()), 0);
        EXPECT_EQ(record.ViewName(), "Ctx|View|3");
        EXPECT_EQ(record.ToolStub(), stub);
        EXPECT_EQ(record.ToolXml(), doc.documentElement());
        EXPECT_THAT(host.Trace().Lines(trace::kViewId), ElementsAre("ViewId.Init()"));
    });
}

TEST(ViewIdRecord, AMissingStubIsCreatedOnFirstReadAndKept) {
    OnHostThread([](sim::SimHost&) {
        auto record = NewRecord("UnloadToFLR");
        const auto created = record->ToolStub();
        ASSERT_TRUE(created);
        EXPECT_EQ(record->ToolStub(), created);
        EXPECT_EQ(created->ToolId(), "");
        // The local created still owns the first stub, so a newly made stub cannot reuse its
        // address and pass for the same one.
        record->SetToolStub(nullptr);
        EXPECT_NE(record->ToolStub(), created) << "set to nothing, the next read creates again";
    });
}

TEST(ViewIdRecord, FreeReleasesStubAndElement) {
    OnHostThread([](sim::SimHost& host) {
        auto stub = host.NewStub();
        auto record = NewRecord("A", stub);
        record->SetToolXml(xmldom::Document::parse("<ToolList/>").documentElement());
        // Drops the Init line that NewRecord caused, so that the check below sees Free's line
        // alone.
        host.Trace().Clear();
        record->Free();
        EXPECT_EQ(stub.use_count(), 1) << "the record holds the stub no more";
        EXPECT_FALSE(record->ToolXml());
        EXPECT_THAT(host.Trace().Lines(trace::kViewId), ElementsAre("ViewId.Free()"));
    });
}

TEST(ViewIdRecord, TracingOffWritesNoEntryLines) {
    OnHostThread([](sim::SimHost& host) {
        host.Trace().SetModuleOn(trace::kViewId, false);
        NewRecord("A")->Free();
        EXPECT_TRUE(host.Trace().Entries().empty());
    });
}

TEST(ViewIdRecord, AFailingInitIsReportedAndGivesTheReportNumber) {
    OnHostThread([](sim::SimHost& host) {
        // The fault hits the query whether tracing is on, so Init fails before its work is done.
        // The error's own number 5 appears only in the text; the entry's code is 10 and the return
        // value is the report number.
        host.Faults().Throw("TraceService.IsOn", Error(5, "kaputt"));
        ViewId record;
        const int32_t result = record.Init("A", nullptr, {});
        const auto errors = host.Trace().Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].module, 4403);
        EXPECT_EQ(errors[0].code, 10);
        EXPECT_EQ(errors[0].text, "ViewId.Init: kaputt (5)");
        EXPECT_EQ(result, errors[0].reportNo);
        EXPECT_NE(result, 0);
    });
}

TEST(ViewIdRecord, CountsItsLiveInstances) {
    OnHostThread([](sim::SimHost&) {
        EXPECT_EQ(InstanceCounter(Counted::ViewId), 0);
        {
            auto a = NewRecord("A");
            // Never initialised, yet counted: construction raises the counter, not Init.
            ViewId b;
            EXPECT_EQ(InstanceCounter(Counted::ViewId), 2);
        }
        EXPECT_EQ(InstanceCounter(Counted::ViewId), 0);
    });
}

}  // namespace
}  // namespace kestwick
