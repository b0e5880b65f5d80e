// The two data-link controls on their own: the in-process control's call
// patterns and LastError, and the TCP control's bounded calls against a
// server that never answers or is not there.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/host/lunet.h>
#include "sim/flr/FlrLink.h"
#include "sim/flr/FlrServer.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/InProcessLunet.h"
#include "sim/flr/SampleTools.h"
#include "sim/flr/Socket.h"
#include "sim/flr/TcpLunet.h"
#include "sim/support/TempFolder.h"
#include "tests/support/ErrorNumber.h"

namespace kestwick::sim {
namespace {

using test::ErrorNumberOf;

// Checks both data-link controls through the same steps: set topic, item and value, then set an
// action, which makes the call. The outcome is read from Value, or from the error thrown and
// LastError. The in-process control works on a HostComputer that the test also holds, so a test
// can change the computer behind the control's back. The TCP control is run against real loopback
// sockets, where the time a failure takes matters as much as its number.
struct InProcess {
    TempFolder folder;
    std::shared_ptr<HostComputer> computer =
        std::make_shared<HostComputer>(HostComputerOptions{folder.Path() + "/t", folder.Path() + "/x", 1});
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    InProcess() { faults->Declare(kLunetFaultPoints); }
    // The control comes back terminated, with topic and item set, so the test only has to choose
    // the action. All controls made here share one computer and one set of faults.
    std::unique_ptr<InProcessLunet> Control(const std::string& item) {
        auto control = std::make_unique<InProcessLunet>(computer, faults);
        control->SetAction(host::kLunetTerminate);
        control->SetServiceTopic(kFlrServiceTopic);
        control->SetItem(item);
        return control;
    }
};

TEST(InProcessLunet, LinkedValueFollowsTheItem) {
    InProcess p;
    const auto stateControl = p.Control("GetState");
    InProcessLunet& state = *stateControl;
    state.SetAction(host::kLunetLinkAdvise);
    EXPECT_EQ(state.Value(), "0");
    p.computer->Faults().neverIdle = true;
    // No action was set in between: an advised link shows the computer's present state whenever
    // the value is read.
    EXPECT_EQ(state.Value(), "1");
    state.SetAction(host::kLunetTerminate);
    EXPECT_EQ(state.Value(), "");
}

TEST(InProcessLunet, FailuresLeaveTheirNumberInLastError) {
    InProcess p;
    const auto pokeControl = p.Control("T_DATA_H");
    InProcessLunet& poke = *pokeControl;
    poke.SetValue("-|26|../x,1");
    // Setting the value checks nothing. The bad tool id is found only when the action makes the
    // call.
    EXPECT_EQ(ErrorNumberOf([&] { poke.SetAction(host::kLunetPoke); }), err::kInvalidArgument);
    EXPECT_EQ(poke.LastError(), err::kInvalidArgument);

    const auto requestControl = p.Control("GetPutTmpDir");
    InProcessLunet& request = *requestControl;
    request.SetServiceTopic("Other|RPC");
    // An unknown topic counts as a missing connection, not as an invalid argument.
    EXPECT_EQ(ErrorNumberOf([&] { request.SetAction(host::kLunetRequest); }), kFlrNoConnection);
    EXPECT_EQ(request.LastError(), kFlrNoConnection);
    request.SetServiceTopic(kFlrServiceTopic);
    // The same control works again once its topic is right, so a failed call does not leave it
    // unusable.
    request.SetAction(host::kLunetRequest);
    EXPECT_EQ(request.Value(), p.computer->Options().exchangeFolder);
    EXPECT_EQ(ErrorNumberOf([&] { request.SetAction(99); }), err::kInvalidArgument);
}

// Each factory that installs the in-process link is a client of its own:
// one factory's request is never answered with another's.
TEST(InProcessLunet, EachLinkIsAClientOfItsOwn) {
    InProcess p;
    StoreSampleTools(*p.computer);
    SimFactory first;
    SimFactory second;
    UseInProcessLink(first, p.computer);
    UseInProcessLink(second, p.computer);
    // Every call uses a new control, so a reply can only be found again through the factory's
    // client. The action comes last because it makes the call with the item and value set before
    // it.
    const auto call = [](SimFactory& factory, const std::string& item, int32_t action, const std::string& value) {
        const auto control = factory.CreateLunet();
        control->SetServiceTopic(kFlrServiceTopic);
        control->SetItem(item);
        control->SetValue(value);
        control->SetAction(action);
        return control->Value();
    };
    call(first, "T_DATA_H", host::kLunetPoke, "-|26|DRILL_8,1");
    call(second, "T_DATA_H", host::kLunetPoke, "-|26|MILL_20,1");
    EXPECT_TRUE(call(first, "R_DATA_M", host::kLunetRequest, "").ends_with("/DRILL_8_1.wzd"));
    EXPECT_TRUE(call(second, "R_DATA_M", host::kLunetRequest, "").ends_with("/MILL_20_1.wzd"));
    // A request made directly on the computer belongs to neither factory, so it finds no data and
    // gets the item's name.
    EXPECT_EQ(p.computer->Request("R_DATA_M"), "R_DATA_M");
}

// A server that takes connections (the kernel does) and never answers.
struct SilentServer {
    // The address must be declared before the socket, because Listen writes into it while the
    // socket is being initialised. Port 0 lets the system pick a free port, which the address then
    // holds.
    Endpoint address;
    Fd socket = Listen({"127.0.0.1", 0}, address);
};

TEST(TcpLunet, SilentServerFailsTheCallWithinItsTimeOut) {
    const SilentServer server;
    const auto timeout = std::chrono::milliseconds(150);
    TcpLunet control({server.address, "", timeout});
    control.SetServiceTopic(kFlrServiceTopic);
    control.SetItem("GetState");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorNumberOf([&] { control.SetAction(host::kLunetRequest); }), kFlrTimeOut);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call waited its full 150 ms and did not fail for another
    // reason. The upper bound leaves a second for a busy machine.
    EXPECT_GE(took, timeout);
    EXPECT_LT(took, timeout + std::chrono::seconds(1));
    EXPECT_EQ(control.LastError(), kFlrTimeOut);
}

TEST(TcpLunet, NoServerFailsAtOnce) {
    // A port that was free a moment ago: nothing listens there.
    Endpoint address;
    // The returned socket is not kept, so it closes at the end of this statement while the address
    // keeps its port.
    Listen({"127.0.0.1", 0}, address);
    // The time-out is twice the one second allowed below, so a call that merely ran into its
    // time-out would fail the test.
    TcpLunet control({address, "", std::chrono::milliseconds(2000)});
    control.SetServiceTopic(kFlrServiceTopic);
    control.SetItem("GetState");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorNumberOf([&] { control.SetAction(host::kLunetLinkAdvise); }), kFlrNoConnection);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(Endpoint, Addresses) {
    EXPECT_EQ(FormatEndpoint(*ParseEndpoint("127.0.0.1:7305")), "127.0.0.1:7305");
    EXPECT_EQ(FormatEndpoint(*ParseEndpoint("[::1]:0")), "[::1]:0");
    EXPECT_EQ(ParseEndpoint("localhost:80")->host, "localhost");
    // The port must be present, numeric to its end and at most 65535. An IPv6 address needs its
    // brackets, since its own colons would hide where the port begins.
    for (const char* bad : {"127.0.0.1", ":80", "127.0.0.1:", "127.0.0.1:65536", "::1:80", "[::1]80", "h:8x"}) {
        EXPECT_FALSE(ParseEndpoint(bad)) << bad;
    }
}

}  // namespace
}  // namespace kestwick::sim
