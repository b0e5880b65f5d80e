#include <gtest/gtest.h>

#include <memory>

#include <kestwick/base/Error.h>
#include <kestwick/base/Event.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/HostTimer.h>
#include <kestwick/host/lunet.h>
#include "sim/host/FreshThread.h"
#include "sim/host/SimHost.h"

namespace kestwick::sim {
namespace {

TEST(SimHost, InstallsItsFactoryForItsLifeOnItsThread) {
    // A fresh thread starts without a factory, so a host left on the test thread could not
    // influence the result.
    RunOnFreshThread([] {
        {
            SimHost host;
            auto& factory = host::CurrentHostFactory();
            EXPECT_EQ(factory.CreateTraceService().get(), &host.Trace());
            EXPECT_EQ(factory.CreateTraceService(), factory.CreateTraceService()) << "one trace service";
            // The factory belongs to one thread: a second thread finds none even while the host
            // lives.
            RunOnFreshThread([] { EXPECT_THROW(host::CurrentHostFactory(), Error); });
        }
        EXPECT_THROW(host::CurrentHostFactory(), Error);
    });
}

class Ticks : public host::HostObject {
public:
    void OnTimer() { ++count; }
    int count = 0;
};

TEST(SimHost, FactoryMakesHostObjectsOnTheHostsLoopAndFaults) {
    SimHost host;
    auto& factory = host::CurrentHostFactory();
    auto timer = factory.CreateHostTimer();
    auto ticks = std::make_shared<Ticks>();
    const auto connection = timer->OnTimer.Connect(ticks, &Ticks::OnTimer);
    timer->SetInterval(500);
    timer->SetEnabled(true);
    // The loop's clock moves only by Advance, so the test does not wait: 1000 ms at an interval of
    // 500 ms give two ticks.
    host.Loop().Advance(1000);
    EXPECT_EQ(ticks->count, 2);

    auto stub = factory.CreatePlaceAndToolStub();
    host.Faults().Throw("Stub.ToolId.put", Error(5, ""));
    EXPECT_THROW(stub->SetToolId("T1"), Error);

    auto container = host.CreateContainer({"M1", "N1", 1, 10});
    EXPECT_EQ(host.Containers().front(), container);
    // The container was made before this switch was set and still obeys it, because it asks the
    // host's own Faults object on each call.
    host.Faults().Return("Container.SetPlace", 8);
    EXPECT_EQ(container->SetPlace(host.NewStub(), 1), 8);
}

// Gives empty answers throughout; the test only compares which object comes back.
class FakeLunet : public host::lunet {
public:
    std::string ServiceTopic() const override { return {}; }
    void SetServiceTopic(const std::string&) override {}
    std::string Item() const override { return {}; }
    void SetItem(const std::string&) override {}
    int32_t Action() const override { return 0; }
    void SetAction(int32_t) override {}
    std::string Value() const override { return {}; }
    void SetValue(const std::string&) override {}
    int32_t LastError() const override { return 0; }
};

TEST(SimHost, LinkControlsComeFromAPluggableCreator) {
    SimHost host;
    // Until a creator is set, CreateLunet has nothing to call and reports a missing object.
    try {
        host.Factory().CreateLunet();
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.number, err::kMissingObject);
        EXPECT_EQ(error.description, "Objekt nicht verfügbar");
    }
    const auto lunet = std::make_shared<FakeLunet>();
    host.Factory().SetLunetCreator([lunet] { return lunet; });
    EXPECT_EQ(host.Factory().CreateLunet(), lunet);
}

// A worker and its proxy hold each other; the host breaks the ring when it
// goes, so nothing leaks however a test ends.
class Worker : public host::HostObject {
public:
    // This is one half of the ring; SetHandler on the proxy closes it.
    std::shared_ptr<host::HostObject> proxy;
};

TEST(SimHost, FreesWorkersHeldByItsProxies) {
    // Weak pointers watch the workers without keeping them alive.
    std::weak_ptr<Worker> handling;
    std::weak_ptr<Worker> placeData;
    {
        SimHost host;
        {
            auto handlingProxy = host.NewHandlingProxy();
            auto placeDataProxy = host.NewPlaceDataProxy();
            auto first = std::make_shared<Worker>();
            auto second = std::make_shared<Worker>();
            first->proxy = handlingProxy;
            second->proxy = placeDataProxy;
            handlingProxy->SetHandler(first);
            placeDataProxy->SetHandler(second);
            handling = first;
            placeData = second;
        }
        // The local pointers are gone, so the workers now live only through the ring, which ends
        // with the host.
        EXPECT_FALSE(handling.expired());
        EXPECT_FALSE(placeData.expired());
    }
    EXPECT_TRUE(handling.expired());
    EXPECT_TRUE(placeData.expired());
}

}  // namespace
}  // namespace kestwick::sim
