/*
 * Checks how a container object answers the host's ContainerObj_Notify calls. PROXY_COUNT is
 * passed on to the host container, PLACE_DATA gives the handed-over proxy a worker of its own that
 * answers the proxy's commands, and the other codes tried have no effect. Failures are reported in
 * the trace and not thrown. Much of the file is about ownership: the proxy holds its worker and
 * the worker holds the container object, so the instance counters show who keeps whom alive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/InstanceCounters.h"
#include "tests/support/PlaceDataScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The common start of the traced Notify lines; each test appends the name of the code and what
// follows it.
constexpr const char* kNotifyLine = "RPCContainer: ContainerObj_Notify  : ContainerNotifyCode.";

TEST(ContainerNotify, ProxyCountAsksTheHostTwiceWhenTracingAndOnceOtherwise) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        s.container->SetProxyCountAnswer(7);
        s.host.Trace().Clear();
        rpc->ContainerObj_Notify(host::PROXY_COUNT, nullptr);
        EXPECT_THAT(s.Lines(), ElementsAre(std::string(kNotifyLine) + "PROXY_COUNT <- 7"));
        // One call is for the number in the trace line and one for the notification itself. The
        // count runs on, so the untraced call below brings it from 2 to 3.
        EXPECT_EQ(s.container->ProxyCountCalls(), 2);
        s.host.Trace().SetModuleOn(trace::kRPCContainer, false);
        rpc->ContainerObj_Notify(host::PROXY_COUNT, nullptr);
        EXPECT_EQ(s.container->ProxyCountCalls(), 3);
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

TEST(ContainerNotify, ProxyCountWithoutHostContainerIsReported) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        // The object is created but not initialised, so it has no host container to ask. That is
        // error 91, reported under code 20, where Init reports its failures under code 10.
        auto rpc = s.NewContainer();
        rpc->ContainerObj_Notify(host::PROXY_COUNT, nullptr);
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(20));
        EXPECT_THAT(s.Errors()[0].text, HasSubstr("RPCContainer.ContainerObj_Notify: "));
        EXPECT_THAT(s.Errors()[0].text, HasSubstr("(91)"));
    });
}

TEST(ContainerNotify, OtherCodesDoNothing) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        s.host.Trace().Clear();
        auto proxy = s.host.NewPlaceDataProxy();
        // A valid proxy goes along with each code, so a code wrongly taken for PLACE_DATA would
        // leave a handler on it.
        for (int32_t code : {0, 2, 5, 7, -1}) rpc->ContainerObj_Notify(code, proxy);
        EXPECT_THAT(s.host.Trace().Entries(), IsEmpty());
        EXPECT_EQ(s.container->ProxyCountCalls(), 0);
        EXPECT_FALSE(proxy->Handler());
    });
}

TEST(ContainerNotify, EveryPlaceDataProxyGetsAWorkerThatLivesAsLongAsTheProxyHoldsIt) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        s.host.Trace().Clear();
        auto first = s.host.NewPlaceDataProxy();
        auto second = s.host.NewPlaceDataProxy();
        rpc->ContainerObj_Notify(host::PLACE_DATA, first);
        rpc->ContainerObj_Notify(host::PLACE_DATA, second);
        EXPECT_THAT(s.Lines(),
                    ElementsAre(std::string(kNotifyLine) + "PLACE_DATA", std::string(kNotifyLine) + "PLACE_DATA"));
        EXPECT_THAT(s.Lines(trace::kRPCPlaceDataWorker),
                    ElementsAre("VeskPlaceDataWorker.Init()", "VeskPlaceDataWorker.Init()"));
        ASSERT_TRUE(first->Handler());
        ASSERT_TRUE(second->Handler());
        EXPECT_NE(first->Handler(), second->Handler());
        EXPECT_EQ(InstanceCounter(Counted::RPCPlaceDataWorker), 2);
        // The proxy holds the only lasting reference to its worker: dropping it destroys the
        // worker at once and the counter falls from 2 to 1, although the container object still
        // lives.
        first->DropHandler();
        EXPECT_EQ(InstanceCounter(Counted::RPCPlaceDataWorker), 1);
        rpc->ContainerObj_Free();
        // The test's own reference is gone now, but the second worker still refers to the
        // container object, so its counter stays at 1.
        rpc.reset();
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 1) << "the worker holds its container";
        // The last link goes: the worker dies with its proxy's reference and takes the container
        // object with it, so both counters reach 0.
        second->DropHandler();
        EXPECT_EQ(InstanceCounter(Counted::RPCPlaceDataWorker), 0);
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 0);
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

TEST(ContainerNotify, PlaceDataWithAnotherObjectCreatesNoWorker) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto handlingProxy = s.host.NewHandlingProxy();
        // An object of the wrong kind gives error 13 and a null object error 91. Both are found
        // before a worker is made, so the worker counter stays at 0.
        rpc->ContainerObj_Notify(host::PLACE_DATA, handlingProxy);
        rpc->ContainerObj_Notify(host::PLACE_DATA, nullptr);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(20, 20));
        EXPECT_THAT(s.Errors()[0].text, HasSubstr("(13)"));
        EXPECT_THAT(s.Errors()[1].text, HasSubstr("(91)"));
        EXPECT_FALSE(handlingProxy->Handler());
        EXPECT_EQ(InstanceCounter(Counted::RPCPlaceDataWorker), 0);
    });
}

// A proxy that did not take its worker still raises its commands: the
// container keeps the worker, which answers them, until ContainerObj_Free.
TEST(ContainerNotify, AWorkerThatCannotRegisterIsReportedAndServesUntilFree) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        s.host.Faults().Throw("PlaceDataProxy.SetHandler", Error(440, "Automatisierungsfehler"));
        auto proxy = s.host.NewPlaceDataProxy();
        // The stub has no stored XML behind it, so the command raised below can only fail. The
        // failure answer still proves that a worker received the command.
        proxy->toolStub = s.host.NewStub();
        rpc->ContainerObj_Notify(host::PLACE_DATA, proxy);
        // The failed registration is reported under the worker's own module with code 10; the
        // container's module gets no error from it.
        const auto errors = s.host.Trace().Errors(trace::kRPCPlaceDataWorker);
        ASSERT_THAT(ErrorCodes(errors), ElementsAre(10));
        EXPECT_EQ(errors[0].text, "VeskPlaceDataWorker.Init_Error: Automatisierungsfehler (440)");
        EXPECT_THAT(s.Errors(), IsEmpty());

        EXPECT_EQ(InstanceCounter(Counted::RPCPlaceDataWorker), 1) << "the container keeps the worker";
        proxy->RaiseNewCommand(host::PROXY_READ_DATA);
        EXPECT_EQ(proxy->CommandResult(), host::kCommandFailed) << "answered: the place has no tool data";

        // Here the container object owns the worker in place of the proxy, so Free is what
        // destroys it.
        rpc->ContainerObj_Free();
        EXPECT_EQ(InstanceCounter(Counted::RPCPlaceDataWorker), 0);
    });
}

}  // namespace
}  // namespace kestwick::test
