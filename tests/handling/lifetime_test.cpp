/*
 * Checks who keeps an RPCHandlingWorker alive and what still answers once a link is cut. A scene
 * loads a proxy, the container makes a worker for it, and the proxy takes it as its handler.
 * Ownership then runs from proxy to worker to container, so dropping the handler can end both. The
 * tests watch this with weak pointers and the instance counter, and raise proxy events to see
 * whether a worker still answers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/InstanceCounters.h"
#include "tests/handling/HandlingScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns null when the proxy has no handler or one of another type. The result is an owner
// itself, so a test that checks expiry must not hold on to it.
std::shared_ptr<RPCHandlingWorker> WorkerOf(const sim::SimHandlingProxy& proxy) {
    return std::dynamic_pointer_cast<RPCHandlingWorker>(proxy.Handler());
}

TEST(HandlingWorkerLifetime, TheProxyAloneKeepsTheWorkerAlive) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        // Held weakly, because a shared pointer here would keep the worker alive past DropHandler.
        std::weak_ptr<RPCHandlingWorker> worker = WorkerOf(*proxy);
        ASSERT_FALSE(worker.expired());
        EXPECT_EQ(worker.lock()->ContainerObj(), s.rpc);
        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 1);
        EXPECT_THAT(s.Lines(), ElementsAre("RPCHandlingWorker.Init()", "RPCHandlingWorker.Init() completed"));
        EXPECT_EQ(s.host.Trace().Lines(trace::kRPCContainer).back(),
                  "RPCContainer: ContainerObj_Notify  : ContainerNotifyCode.HANDLING_PROXY");

        proxy->RaisePrepareLoad();
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PrepareLoadDone"));

        proxy->DropHandler();
        EXPECT_TRUE(worker.expired());
        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 0);
        proxy->RaisePrepareLoad();
        // The list still holds the one answer from before the drop; the second event added
        // nothing.
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PrepareLoadDone")) << "no worker answers any more";
    });
}

TEST(HandlingWorkerLifetime, EveryProxyGetsAWorkerOfItsOwn) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto first = s.LoadProxy(7);
        auto second = s.LoadProxy(8);
        ASSERT_NE(WorkerOf(*first), nullptr);
        EXPECT_NE(WorkerOf(*first), WorkerOf(*second));
        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 2);

        first->RaiseAssignePlaces();
        EXPECT_THAT(first->CallNames(), ElementsAre("PlacesAssigned"));
        EXPECT_THAT(second->CallNames(), IsEmpty());
        EXPECT_THAT(s.Reservations(), ElementsAre(7));
    });
}

TEST(HandlingWorkerLifetime, TheWorkerKeepsItsContainerUntilItDies) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        std::weak_ptr<RPCContainer> container = s.rpc;
        // The container is freed first and the test's reference dropped after it, so the worker's
        // reference is the one that keeps the object alive.
        s.rpc->ContainerObj_Free();
        s.rpc.reset();
        EXPECT_FALSE(container.expired());
        proxy->RaiseAssignePlaces();
        EXPECT_THAT(proxy->CallNames(), ElementsAre("SetError")) << "a freed container has no host container";
        proxy->DropHandler();
        EXPECT_TRUE(container.expired());
        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 0);
    });
}

TEST(HandlingWorkerLifetime, AnotherObjectThanAHandlingProxyGetsNoWorker) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto placeData = s.host.NewPlaceDataProxy();
        // The code announces a handling proxy but the object is a place data proxy. The container
        // reports this itself, and the empty worker trace shows that no Init was reached.
        s.rpc->ContainerObj_Notify(host::HANDLING_PROXY, placeData);
        const auto errors = s.host.Trace().Errors(trace::kRPCContainer);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 20);
        EXPECT_THAT(errors[0].text, ::testing::EndsWith("(13)"));
        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 0);
        EXPECT_THAT(s.Lines(), IsEmpty());
    });
}

TEST(HandlingWorkerLifetime, FreeDropsOnlyTheContainer) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        auto proxy = s.LoadProxy(7);
        // A strong reference is fine here: the test asks the worker about its container after Free
        // and checks no expiry.
        auto worker = WorkerOf(*proxy);
        s.host.Trace().SetAllOn(false);
        worker->Free();
        EXPECT_EQ(worker->ContainerObj(), nullptr);
        EXPECT_EQ(s.Lines().back(), "RPCHandlingWorker: Free") << "written also when tracing is off";

        // Still connected to its proxy, the worker now fails every event that
        // needs the container.
        proxy->RaiseAssignePlaces();
        ASSERT_EQ(proxy->Calls().size(), 1u);
        EXPECT_EQ(proxy->Calls()[0].name, "SetError");
        EXPECT_THAT(s.ReportCodes(), ElementsAre(20));
    });
}

// A proxy that did not take its worker still raises its events: the
// container keeps the worker, which answers them, until ContainerObj_Free.
TEST(HandlingWorkerLifetime, AWorkerTheProxyDidNotTakeServesUntilFree) {
    InFreshScene<HandlingScene>([](HandlingScene& s) {
        // Set before LoadProxy, since the worker is connected while the proxy is loaded. Init has
        // written its first line by then but not the "completed" one.
        s.host.Faults().Throw("HandlingProxy.SetHandler", Error(5, "Ungültiger Prozeduraufruf"));
        auto proxy = s.LoadProxy(7);
        EXPECT_EQ(proxy->Handler(), nullptr);
        EXPECT_THAT(s.Lines(), ElementsAre("RPCHandlingWorker.Init()"));
        const auto reports = s.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 10);
        EXPECT_EQ(reports[0].text, "RPCHandlingWorker.Init_Error: Ungültiger Prozeduraufruf (5)");

        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 1) << "the container keeps the worker";
        proxy->RaisePrepareLoad();
        EXPECT_THAT(proxy->CallNames(), ElementsAre("PrepareLoadDone")) << "its events are answered";

        s.rpc->ContainerObj_Free();
        EXPECT_EQ(InstanceCounter(Counted::RPCHandlingWorker), 0);
        // Cleared so that the empty list below speaks for the second event alone.
        proxy->ClearCalls();
        proxy->RaisePrepareLoad();
        EXPECT_THAT(proxy->CallNames(), IsEmpty()) << "the connection ended with the worker";
    });
}

}  // namespace
}  // namespace kestwick::test
