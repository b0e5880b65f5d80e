/*
 * Checks the trace service that tests read back: how errors are numbered, which modules count as
 * switched on, and how entries are printed live or dumped afterwards.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include <kestwick/base/Error.h>
#include "sim/host/Faults.h"
#include "sim/host/SimTraceService.h"

namespace kestwick::sim {
namespace {

TEST(Trace, ReportNumbersAreNegativeAndDecreasing) {
    SimTraceService trace;
    EXPECT_EQ(trace.WriteError(4400, 10, "a"), -1);
    // One sequence runs across modules, so the first error of 4401 gets -2.
    EXPECT_EQ(trace.WriteError(4401, 30, "b"), -2);
    ASSERT_EQ(trace.Errors(4401).size(), 1u);
    EXPECT_EQ(trace.Errors(4401).front().reportNo, -2);
}

TEST(Trace, FailedWriteErrorUsesNoReportNumber) {
    auto faults = std::make_shared<Faults>();
    SimTraceService trace(faults);
    faults->Throw("TraceService.WriteError", Error(5, ""), FaultWhen::OnCall(1));
    EXPECT_THROW(trace.WriteError(4400, 10, "lost"), Error);
    // The failed write took no number and left no entry, so this one is still -1, not -2.
    EXPECT_EQ(trace.WriteError(4400, 10, "kept"), -1);
    EXPECT_EQ(trace.Entries().size(), 1u);
}

TEST(Trace, ModuleSwitchesOverrideTheGeneralOne) {
    SimTraceService trace;
    trace.SetAllOn(false);
    trace.SetModuleOn(4402, true);
    // Module 4400 has no switch of its own and follows the general one.
    EXPECT_FALSE(trace.IsOn(4400));
    EXPECT_TRUE(trace.IsOn(4402));
    trace.SetAllOn(true);
    EXPECT_TRUE(trace.IsOn(4400));
    // Counts the questions asked, whatever the answer.
    EXPECT_EQ(trace.IsOnCalls(), 3);
}

TEST(Trace, PrintsOneLinePerEntryAsItArrives) {
    SimTraceService trace;
    trace.Write(9999, "Dorvel 12.05 [12.05.3.4711]");
    std::ostringstream live;
    // Entries written earlier are not printed here; Dump gives them all. The stream is kept for
    // later writes, so it has to outlive them.
    trace.PrintTo(live);
    trace.Write(4400, "RPCContainer: free");
    trace.WriteError(4401, 31, "RPCHandlingWorker.PlaceReservingPATS: Error");
    EXPECT_EQ(live.str(),
              "[4400] RPCContainer: free\n"
              "[4401 ERROR 31 #-1] RPCHandlingWorker.PlaceReservingPATS: Error\n");
    std::ostringstream all;
    trace.Dump(all);
    EXPECT_EQ(all.str(), "[9999] Dorvel 12.05 [12.05.3.4711]\n" + live.str());
}

}  // namespace
}  // namespace kestwick::sim
