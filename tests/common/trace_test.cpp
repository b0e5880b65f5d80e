/*
 * Drives the trace lookup and the failure reporters on fresh threads, so that what one case
 * installs does not reach the next. A case either installs a factory of its own, which counts,
 * withholds or misnumbers trace services, or runs under RunWithSimHost and reads the recorded
 * errors from the trace that call returns. The factory is installed on the thread that then asks
 * for the trace. A reporter that takes the current failure is called inside the catch block, where
 * that failure is still being handled.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <kestwick/host/HostFactory.h>
#include "common/Trace.h"
#include "common/XPathHelpers.h"
#include "sim/host/FreshThread.h"
#include "sim/host/SimFactory.h"
#include "tests/support/ErrorNumber.h"
#include "tests/support/SimHostThread.h"

namespace kestwick {
namespace {

using test::ErrorNumberOf;
using test::RunWithSimHost;

// Counts a request before deciding on its answer, so a refused request counts too. Both members
// stay open for a test to change between two calls.
class CountingFactory : public sim::SimFactory {
public:
    std::shared_ptr<host::TraceService> CreateTraceService() override {
        ++created;
        return nullTrace ? nullptr : SimFactory::CreateTraceService();
    }
    int created = 0;
    bool nullTrace = false;
};

TEST(Trace, IsFetchedOncePerThreadAndKept) {
    const auto factory = std::make_shared<CountingFactory>();
    for (int thread = 0; thread < 2; ++thread) {
        sim::RunOnFreshThread([&] {
            host::InstallHostFactory(factory);
            host::TraceService& first = Trace();
            host::InstallHostFactory(nullptr);  // kept: no factory needed any more
            // Equal addresses prove the kept service is the same object; a new one could not be
            // made here, as the factory is gone.
            EXPECT_EQ(&Trace(), &first);
        });
    }
    // Four calls to Trace, two per thread, make two services. One service shared by both threads
    // would give 1.
    EXPECT_EQ(factory->created, 2);
}

TEST(Trace, FailsWith91WithoutAFactoryOrAService) {
    sim::RunOnFreshThread([] {
        // Nothing is installed on this thread yet, so the call fails before any service is
        // requested.
        EXPECT_EQ(ErrorNumberOf([] { Trace(); }), err::kMissingObject);
        const auto factory = std::make_shared<CountingFactory>();
        factory->nullTrace = true;
        host::InstallHostFactory(factory);
        EXPECT_EQ(ErrorNumberOf([] { Trace(); }), err::kMissingObject);
        factory->nullTrace = false;  // an empty answer is not kept
        EXPECT_EQ(ErrorNumberOf([] { Trace(); }), 0);
    });
}

TEST(ReportCurrentFailure, WritesTheGeneralFailureTextAndReturnsTheReportNumber) {
    int32_t first = 0;
    int32_t second = 0;
    const auto trace = RunWithSimHost([&] {
        try {
            // ReportCurrentFailure gets no failure as an argument; it takes the one being handled,
            // hence the throw and catch around it.
            ThrowError(err::kTypeMismatch);
        } catch (...) {
            first = ReportCurrentFailure(4400, 10, "RPCContainer.ContainerObj_Init: ");
        }
        try {
            // A standard exception carries no error number, so it is reported as 51 with its text
            // behind "Interner Fehler: ".
            throw std::logic_error("kaputt");
        } catch (...) {
            second = ReportCurrentFailure(4401, 20, "RPCHandlingWorker.X: ");
        }
    });
    const auto errors = trace->Errors();
    // Stops the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].module, 4400);
    EXPECT_EQ(errors[0].code, 10);
    EXPECT_EQ(errors[0].text, "RPCContainer.ContainerObj_Init: Typen unverträglich (13)");
    EXPECT_EQ(first, errors[0].reportNo);
    EXPECT_EQ(errors[1].text, "RPCHandlingWorker.X: Interner Fehler: kaputt (51)");
    EXPECT_EQ(second, errors[1].reportNo);
}

TEST(ReportCurrentFailure, ReturnsTheFailuresNumberWhenNothingCanBeReported) {
    sim::RunOnFreshThread([] {
        try {
            ThrowError(err::kOverflow);
        } catch (...) {
            // Writing fails here because there is no factory, yet the result is the overflow's
            // number and not the one for the missing trace.
            EXPECT_EQ(ReportCurrentFailure(4400, 10, "X.Y: "), err::kOverflow);
        }
    });
}

// A trace service that accepts every report but numbers it 0.
class ZeroNumberingFactory : public sim::SimFactory {
public:
    std::shared_ptr<host::TraceService> CreateTraceService() override { return std::make_shared<ZeroTrace>(); }

private:
    struct ZeroTrace : sim::SimTraceService {
        int32_t WriteError(int32_t module, int32_t code, const std::string& text) override {
            // The entry is still recorded through the base class; just its number is replaced by
            // 0.
            SimTraceService::WriteError(module, code, text);
            return 0;
        }
    };
};

// 0 means success to every caller, so no report ever gives it: the
// failure's own number stands in, or 51 where there is none.
TEST(FailureReports, NeverGiveZero) {
    struct Case {
        const char* name;
        int32_t thrown;  // the failure being handled
        int32_t expected;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        int32_t (*report)();
    };
    // With a thrown type mismatch the trace answers 0 and the mismatch number is returned. A
    // thrown 0 cannot stand in, so 51 is. ReportFailure ignores the failure being handled: an
    // overflow is thrown in the last row, yet 51 is expected.
    const Case cases[] = {
        {"general text", err::kTypeMismatch, err::kTypeMismatch,
         [] { return ReportCurrentFailure(4400, 10, "X.Y: "); }},
        {"general text, failure 0", 0, err::kInternal, [] { return ReportCurrentFailure(4400, 10, "X.Y: "); }},
        {"composed text", err::kOverflow, err::kOverflow,
         [] { return ReportCurrentFailureAs(4400, 3, [](const Error&) { return std::string("X()"); }); }},
        {"fixed text", err::kOverflow, err::kInternal, [] { return ReportFailure(4401, 21, "X.Y: fixed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RunOnFreshThread([&] {
            host::InstallHostFactory(std::make_shared<ZeroNumberingFactory>());
            try {
                throw Error(c.thrown, "kaputt");
            } catch (...) {
                EXPECT_EQ(c.report(), c.expected);
            }
        });
    }
}

TEST(ReportFailure, WritesTheFixedTextAndThrowsWhenTheTraceFails) {
    int32_t reportNo = 0;
    const auto trace = RunWithSimHost([&] { reportNo = ReportFailure(4401, 21, "X.Y: fixed"); });
    ASSERT_EQ(trace->Errors().size(), 1u);
    EXPECT_EQ(trace->Errors()[0].text, "X.Y: fixed");
    EXPECT_EQ(reportNo, trace->Errors()[0].reportNo);
    // Unlike ReportCurrentFailure, this one has no failure number to fall back on and lets the
    // missing trace surface as an error.
    sim::RunOnFreshThread(
        [] { EXPECT_EQ(ErrorNumberOf([] { (void)ReportFailure(4401, 21, "x"); }), err::kMissingObject); });
}

TEST(FailureText, IsPrefixDescriptionAndNumber) {
    EXPECT_EQ(FailureText("modGlobal.GetValFromXPath: ", Error(91, "Objektvariable nicht festgelegt")),
              "modGlobal.GetValFromXPath: Objektvariable nicht festgelegt (91)");
}

}  // namespace
}  // namespace kestwick
