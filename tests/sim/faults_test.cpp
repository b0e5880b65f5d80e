#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include "sim/host/EventLoop.h"
#include "sim/host/Faults.h"
#include "sim/host/SimContainer.h"
#include "sim/host/SimHostTimer.h"

namespace kestwick::sim {
namespace {

struct WhenCase {
    const char* name;
    FaultWhen when;
    std::vector<bool> fails;  // of six calls
};

class FaultWindow : public ::testing::TestWithParam<WhenCase> {};

// Makes six rounds and notes which of them fail. The window starts when Throw is called, so the
// earlier Check is not call 1. In a round that fails, the Check of the other name is skipped by
// the throw.
TEST_P(FaultWindow, FailsExactlyTheCallsItNames) {
    Faults faults;
    faults.Check("Container.Place");  // calls before arming do not count
    faults.Throw("Container.Place", Error(91, "weg"), GetParam().when);
    std::vector<bool> fails;
    for (int i = 0; i < 6; ++i) {
        try {
            faults.Check("Container.Place");
            faults.Check("Container.SetPlace");  // other names do not count
            fails.push_back(false);
        } catch (const Error& error) {
            EXPECT_EQ(error.number, 91);
            EXPECT_EQ(error.description, "weg");
            fails.push_back(true);
        }
    }
    EXPECT_EQ(fails, GetParam().fails);
}

// The two values of FaultWhen are the first failing call and the number of failing calls: {2, 2}
// lets call 1 pass, fails calls 2 and 3, and lets 4 to 6 pass again.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultWindow,
    ::testing::Values(WhenCase{"Always", FaultWhen::Always(), {true, true, true, true, true, true}},
                      WhenCase{"OnThirdCall", FaultWhen::OnCall(3), {false, false, true, false, false, false}},
                      WhenCase{"NextTwoCalls", FaultWhen::NextCalls(2), {true, true, false, false, false, false}},
                      WhenCase{"SecondAndThird", FaultWhen{2, 2}, {false, true, true, false, false, false}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Faults, ResultCodeFailsTheCallWithoutEffect) {
    auto faults = std::make_shared<Faults>();
    SimContainer container({"M1", "N1"}, faults);
    auto stub = std::make_shared<SimPlaceAndToolStub>(faults);
    // Only the first SetPlace gives 7. The same call repeated below succeeds, which shows that the
    // refused one left both the stub and place 1 free.
    faults->Return("Container.SetPlace", 7, FaultWhen::OnCall(1));
    EXPECT_EQ(container.SetPlace(stub, 1), 7);
    EXPECT_EQ(stub->PlaceNo(), 0);
    EXPECT_EQ(container.Place(1), nullptr);
    EXPECT_EQ(container.SetPlace(stub, 1), 0);
    faults->Return("Container.DeletePlace", 3);
    EXPECT_EQ(container.DeletePlace(stub), 3);
    EXPECT_EQ(container.Place(1), stub);
}

TEST(Faults, ThrowingCallChangesNothing) {
    auto faults = std::make_shared<Faults>();
    auto loop = std::make_shared<EventLoop>();
    SimContainer container({"M1", "N1"}, faults);
    auto timer = SimHostTimer::Create(loop, faults);
    // Setting the interval is a named call too, so it has to come before the fault on all calls is
    // armed.
    timer->SetInterval(500);
    faults->Throw(Faults::kAnyCall, Error(5, "nein"));
    EXPECT_THROW(container.SetState(1), Error);
    EXPECT_THROW(timer->SetEnabled(true), Error);
    // Everything is switched off before the state is read, so the checks below see what the failed
    // calls left and not another fault.
    faults->ClearAll();
    EXPECT_TRUE(container.States().empty());
    EXPECT_FALSE(timer->NextDue());
}

TEST(Faults, RefusesWhatCouldNeverFire) {
    Faults faults;
    EXPECT_THROW(faults.Throw("Container.Placee", Error(5, "")), std::invalid_argument);
    EXPECT_THROW(faults.Return("Container.Place", 1), std::invalid_argument) << "Place gives no code";
    EXPECT_THROW(faults.Return("Container.SetPlace", 0), std::invalid_argument);
    EXPECT_THROW(faults.Return(Faults::kAnyCall, 1), std::invalid_argument);
    EXPECT_THROW(faults.Throw("Container.Place", Error(5, ""), FaultWhen::OnCall(0)), std::invalid_argument);
    EXPECT_THROW(faults.Check("Container.Placee"), std::logic_error);
}

TEST(Faults, OtherStandInsDeclareTheirCalls) {
    Faults faults;
    constexpr FaultPoint lunet[] = {{"Lunet.Value"}, {"Lunet.Action.put"}};
    // Without this the next line would be refused, because Throw accepts only declared names.
    faults.Declare(lunet);
    faults.Throw("Lunet.Value", Error(5, ""));
    EXPECT_THROW(faults.Check("Lunet.Value"), Error);
    EXPECT_EQ(faults.Check("Lunet.Action.put"), 0);
}

TEST(Faults, CountsCallsAndNamesTheFailedOnes) {
    Faults faults;
    faults.Throw("Container.Place", Error(5, ""), FaultWhen::OnCall(2));
    faults.Check("Container.Place");
    EXPECT_THROW(faults.Check("Container.Place"), Error);
    faults.Check("Stub.ToolId");
    EXPECT_EQ(faults.Calls(), 3);
    EXPECT_EQ(faults.Calls("Container.Place"), 2) << "a failed call is a call";
    EXPECT_EQ(faults.Injected(), std::vector<std::string>{"Container.Place"});
    faults.ResetCounts();
    EXPECT_EQ(faults.Calls(), 0);
    EXPECT_TRUE(faults.Injected().empty());
}

// A name that comes again at the same address with other bytes is still
// the call it names.
TEST(Faults, CountsEachNameWhereverItsTextLies) {
    Faults faults;
    // This is the longest of the three names the string holds in turn. The shorter ones fit into
    // the same buffer, so the text changes while the address stays; the ASSERT below makes sure of
    // it.
    std::string name = "Stub.ToolId.put";
    const char* const address = name.data();
    faults.Check(name);
    name = "Stub.TcTp3.put";
    ASSERT_EQ(name.data(), address);
    faults.Throw("Stub.TcTp3.put", Error(5, ""));
    EXPECT_THROW(faults.Check(name), Error);
    name = "Stub.Unknown";
    EXPECT_THROW(faults.Check(name), std::logic_error);
    EXPECT_EQ(faults.Calls("Stub.ToolId.put"), 1);
    EXPECT_EQ(faults.Calls("Stub.TcTp3.put"), 1);
}

// What a scenario test does: count the calls of a road once, then walk it
// again and again with the n-th call failing; exactly that call fails.
TEST(Faults, WalkingARoadFailsEachCallInTurn) {
    auto faults = std::make_shared<Faults>();
    // Builds a new container and stub on each run, so a run that broke off halfway leaves nothing
    // behind for the next. Only the Faults object is shared.
    const auto road = [&faults] {
        SimContainer container({"M1", "N1"}, faults);
        auto stub = std::make_shared<SimPlaceAndToolStub>(faults);
        container.SetState(0);
        stub->SetToolId("T1");
        if (container.SetPlace(stub, 1) != 0) return false;
        container.SetState(2);
        return true;
    };
    ASSERT_TRUE(road());
    const int64_t calls = faults->Calls();
    ASSERT_EQ(calls, 4);
    const std::vector<std::string> names{"Container.State.put", "Stub.ToolId.put", "Container.SetPlace",
                                         "Container.State.put"};
    for (int64_t n = 1; n <= calls; ++n) {
        faults->ResetCounts();
        // Arming again starts a new count, so n is counted from the start of this run. With n = 3,
        // the first state and the tool id are written, SetPlace throws, and the last SetState is
        // never reached: three calls counted, one injected.
        faults->Throw(Faults::kAnyCall, Error(5, ""), FaultWhen::OnCall(n));
        EXPECT_THROW(road(), Error) << n;
        EXPECT_EQ(faults->Injected(), std::vector<std::string>{names[static_cast<size_t>(n - 1)]});
        EXPECT_EQ(faults->Calls(), n) << "the road stops at the failed call";
    }
    // A call-specific result code wins over the general fault.
    faults->Throw(Faults::kAnyCall, Error(5, ""), FaultWhen::OnCall(3));
    // Both faults are due at the same moment: SetPlace is the third call of the road and the first
    // of its name. The road returns false and does not throw, so it was the code 9 that arrived.
    faults->Return("Container.SetPlace", 9, FaultWhen::OnCall(1));
    EXPECT_FALSE(road());
}

}  // namespace
}  // namespace kestwick::sim
