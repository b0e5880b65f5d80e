/*
 * Checks the life of a container object from ContainerObj_Init through ContainerObj_Free to its
 * destruction. Init takes the host container, reads the data format, starts the unload timer and
 * moves the container's State from 0 to 2; a failing step ends it, is reported once in the trace
 * and still gives the return value 0. Free closes the timer and lets the host container go, but
 * the instance counter falls only when the object itself dies. Each test works in a fresh scene,
 * and the failure tests inject faults into single host calls or swap in host objects that answer
 * with null.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kestwick/host/HostFactory.h>
#include "tests/support/ContainerScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

TEST(ContainerInit, BindsTheHostContainerAndStartsTheUnloadTimer) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.NewContainer();
        EXPECT_EQ(rpc->ContainerObj_Init(s.container, s.host.NewConfiguration()), 0);
        EXPECT_EQ(rpc->MainContainerObj(), s.container);
        // The simulated container keeps the states written to it in order: 0 comes early in Init,
        // and 2 is the sign that Init got to its end.
        EXPECT_THAT(s.container->States(), ElementsAre(0, 2));
        EXPECT_TRUE(s.container->Active());
        EXPECT_THAT(s.Lines(), ElementsAre("RPCContainer: Init Instanz: (1) <- NodeId (N1), ContainerId (C1)"));
        const auto timers = s.host.Loop().Timers();
        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers[0]->TimerName(), "tmrUnloadToFLR");
        EXPECT_EQ(timers[0]->TimerInterval(), 500);
        EXPECT_TRUE(timers[0]->IsEnabled());
        EXPECT_TRUE(s.Errors().empty());
    });
}

TEST(ContainerInit, CountsTheLiveContainersOfTheThread) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        // Both results are kept in variables. As a temporary, the first container would die at the
        // end of its statement and the second would be counted as (1) again.
        auto first = s.InitContainer();
        auto second = s.InitContainer();
        EXPECT_THAT(s.Lines(), ElementsAre(HasSubstr("Init Instanz: (1)"), HasSubstr("Init Instanz: (2)")));
    });
}

TEST(ContainerInit, ReadsTheIdentifiersOnlyForItsTraceLine) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        // With the module's tracing off, the line with NodeId and ContainerId is not built. The
        // fault armed on NodeId therefore never strikes, and Init reaches state 2 as usual.
        s.host.Trace().SetModuleOn(trace::kRPCContainer, false);
        s.host.Faults().Throw("ContainerNode.NodeId", Error(5, "kaputt"));
        s.InitContainer();
        EXPECT_TRUE(s.Errors().empty());
        EXPECT_EQ(s.host.Faults().Calls("Container.ContainerId"), 0);
        EXPECT_THAT(s.container->States(), ElementsAre(0, 2));
    });
}

TEST(ContainerInit, DataFormatComesFromTheConfigurationNode) {
    struct Case {
        const char* config;  // nullptr: the container has no configuration node
        const char* format;
    };
    // The default krn510a stands in for a missing node or a missing attribute, not for an empty
    // one: dataFormat="" gives an empty format. The attribute name is compared with its letter
    // case, so DataFormat="krn600" counts as missing and the default applies.
    const Case cases[] = {
        {nullptr, "krn510a"},
        {R"(<Config/>)", "krn510a"},
        {R"(<Config DataFormat="krn600"/>)", "krn510a"},
        {R"(<Config dataFormat=""/>)", ""},
        {R"(<Config dataFormat="krn600"/>)", "krn600"},
    };
    for (const Case& c : cases) {
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            // The node has to be in place before Init, because Init reads the format and keeps it;
            // until then the object answers with an empty string.
            if (c.config) s.container->SetConfigNode(xmldom::Document::parse(c.config).documentElement());
            auto rpc = s.NewContainer();
            EXPECT_EQ(rpc->ContainerObj_DataFormat(), "") << "before Init";
            EXPECT_EQ(rpc->ContainerObj_Init(s.container, s.host.NewConfiguration()), 0);
            EXPECT_EQ(rpc->ContainerObj_DataFormat(), c.format) << (c.config ? c.config : "no node");
            rpc->ContainerObj_Free();
            EXPECT_EQ(rpc->ContainerObj_DataFormat(), c.format) << "Free keeps the format";
        });
    }
}

TEST(ContainerInit, AFailureEndsInitAtItsStepAndIsReportedNotThrown) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        s.host.Trace().SetModuleOn(trace::kRPCContainer, false);
        s.host.Faults().Throw("Container.ConfigNode", Error(91, "Objektvariable nicht festgelegt"));
        auto rpc = s.NewContainer();
        // The return value is 0 for a failed Init too, so a caller learns of the failure only from
        // the trace.
        EXPECT_EQ(rpc->ContainerObj_Init(s.container, s.host.NewConfiguration()), 0);
        const auto errors = s.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].module, 4400);
        EXPECT_EQ(errors[0].code, 10);
        EXPECT_EQ(errors[0].text, "RPCContainer.ContainerObj_Init: Objektvariable nicht festgelegt (91)");
        EXPECT_THAT(s.container->States(), ElementsAre(0)) << "State stays 0 before step 8";
        EXPECT_TRUE(s.host.Loop().Timers().empty()) << "no timer before step 7";
        EXPECT_EQ(rpc->ContainerObj_DataFormat(), "");
    });
}

TEST(ContainerInit, AFailureAfterTheTimerLeavesItRunning) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        // Init writes State twice, first 0 and then 2. Failing the second call hits the very last
        // state change, when the timer already runs, so the list of states ends at 0.
        s.host.Faults().Throw("Container.State.put", Error(5, "nein"), sim::FaultWhen::OnCall(2));
        auto rpc = s.InitContainer();
        ASSERT_EQ(s.Errors().size(), 1u);
        EXPECT_THAT(s.Errors()[0].text, EndsWith(": nein (5)"));
        // Init takes nothing back when a late step fails: the timer is still there and enabled,
        // and closing it is left to ContainerObj_Free.
        ASSERT_EQ(s.host.Loop().Timers().size(), 1u);
        EXPECT_TRUE(s.host.Loop().Timers()[0]->IsEnabled());
        EXPECT_THAT(s.container->States(), ElementsAre(0));
    });
}

TEST(ContainerInit, EveryFailingHostCallIsReportedOnceAndNeverThrown) {
    // Walk Init with each host call it makes failing in turn.
    int64_t calls = 0;
    // A first run without faults only counts the host calls. The counts are reset after
    // NewContainer, so that calls made while creating the object do not lengthen the walk.
    InFreshScene<ContainerScene>([&](ContainerScene& s) {
        auto rpc = s.NewContainer();
        s.host.Faults().ResetCounts();
        EXPECT_EQ(rpc->ContainerObj_Init(s.container, s.host.NewConfiguration()), 0);
        calls = s.host.Faults().Calls();
    });
    // Guards the loop below: with a count of 0 it would run no case at all and the test would pass
    // without having checked anything.
    ASSERT_GT(calls, 5);
    // Each n gets its own scene, so a failure cannot leave anything behind for the next. For n =
    // 3, for example, the first two host calls succeed, the third throws and Init has to end
    // there.
    for (int64_t n = 1; n <= calls; ++n) {
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            auto rpc = s.NewContainer();
            s.host.Trace().Clear();
            s.host.Faults().Throw(sim::Faults::kAnyCall, Error(5, "Fehler"), sim::FaultWhen::OnCall(n));
            EXPECT_EQ(rpc->ContainerObj_Init(s.container, s.host.NewConfiguration()), 0);
            const auto& injected = s.host.Faults().Injected();
            // Exactly one injected fault shows that the n-th call was really reached. Without this
            // check, a run with no failure would be told apart only by its missing error report.
            ASSERT_EQ(injected.size(), 1u) << "call " << n;
            const auto errors = s.Errors();
            ASSERT_EQ(errors.size(), 1u) << "call " << n << ": " << injected.front();
            EXPECT_EQ(errors[0].code, 10);
            EXPECT_EQ(errors[0].text, "RPCContainer.ContainerObj_Init: Fehler (5)");
        });
    }
}

// A host container that has no node to show.
class NodelessContainer : public sim::SimContainer {
public:
    using SimContainer::SimContainer;
    // Init needs the node for the NodeId in its trace line, so a null node matters only while the
    // module is traced.
    std::shared_ptr<host::ContainerNode> Node() const override { return nullptr; }
};

// A factory whose timers never come.
class NoTimerFactory : public sim::SimFactory {
public:
    std::shared_ptr<host::HostTimer> CreateHostTimer() override { return nullptr; }
};

TEST(ContainerInit, AMissingHostObjectIsReportedAs91NotDereferenced) {
    // A null container is tried with tracing off and on, because the trace line is one more place
    // that needs the container. Both ways have to end in the same single report.
    enum class Missing { Container, ContainerWhileTracing, Node, Timer };
    for (const Missing missing : {Missing::Container, Missing::ContainerWhileTracing, Missing::Node, Missing::Timer}) {
        SCOPED_TRACE(static_cast<int>(missing));
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            // Tracing is off for the plain Container case only. The Node case depends on it being
            // on, as nothing would ask for the node otherwise.
            s.host.Trace().SetModuleOn(trace::kRPCContainer, missing != Missing::Container);
            std::shared_ptr<host::Container> container = s.container;
            if (missing == Missing::Container || missing == Missing::ContainerWhileTracing) container = nullptr;
            if (missing == Missing::Node) {
                container =
                    std::make_shared<NodelessContainer>(sim::SimContainer::Setup{.containerId = "C2", .nodeId = ""});
            }
            auto rpc = s.NewContainer();
            // Swapped in after the container object exists and before Init, which is the step that
            // asks for the timer.
            if (missing == Missing::Timer) host::InstallHostFactory(std::make_shared<NoTimerFactory>());
            EXPECT_EQ(rpc->ContainerObj_Init(container, s.host.NewConfiguration()), 0);
            const auto errors = s.Errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, 10);
            EXPECT_EQ(errors[0].text, "RPCContainer.ContainerObj_Init: Objektvariable nicht festgelegt (91)");
            if (missing == Missing::Timer) {
                EXPECT_THAT(s.container->States(), ElementsAre(0)) << "State stays 0 without a timer";
            }
            // Free has to cope with an Init that stopped halfway, with no host container or no
            // timer to close; an exception here would fail the test.
            rpc->ContainerObj_Free();
        });
    }
}

TEST(ContainerFree, ClosesTheTimerReleasesTheHostAndReportsTheCounters) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto first = s.InitContainer();
        auto second = s.InitContainer();
        // Drops the lines of the two Init calls, so that the exact matches below see only what
        // Free writes.
        s.host.Trace().Clear();
        first->ContainerObj_Free();
        EXPECT_FALSE(first->MainContainerObj());
        EXPECT_THAT(s.Lines(), ElementsAre("RPCContainer: free"));
        EXPECT_THAT(s.Lines(trace::kModGlobal),
                    ElementsAre("modGlobal.LogInstanceCounter() RPCContainer InstanzCounter = (2)."));
        EXPECT_EQ(s.host.Loop().Timers().size(), 1u) << "the second container's timer runs on";
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 2) << "only destruction lowers the counter";
    });
}

TEST(ContainerFree, WorksWithoutInitAndDespiteFailures) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        // An object counts from its creation, not from Init, so the counter line already says (1)
        // for a container that was never initialised.
        auto never = s.NewContainer();
        never->ContainerObj_Free();
        EXPECT_THAT(s.Lines(trace::kModGlobal), ElementsAre(HasSubstr("RPCContainer InstanzCounter = (1).")));

        auto rpc = s.InitContainer();
        // Two steps of Free are made to fail at once: closing the timer and asking whether tracing
        // is on. Unlike Init, Free carries on after a failure, so the host container is still
        // released and the counter line still written.
        s.host.Faults().Throw("Timer.Close", Error(5, "nein"));
        s.host.Faults().Throw("TraceService.IsOn", Error(5, "nein"));
        s.host.Trace().Clear();
        rpc->ContainerObj_Free();
        EXPECT_FALSE(rpc->MainContainerObj());
        EXPECT_TRUE(s.Errors().empty()) << "Free reports nothing";
        // The count is 2 because the first object, though freed, is still held by the test.
        EXPECT_THAT(s.Lines(trace::kModGlobal), ElementsAre(HasSubstr("RPCContainer InstanzCounter = (2).")));
    });
}

TEST(ContainerFree, AfterTheLastContainerDiedNothingIsCounted) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        // The returned pointer is a temporary: the object is freed and then destroyed at the end
        // of this statement, which takes the counter back to 0.
        s.InitContainer()->ContainerObj_Free();
        EXPECT_EQ(InstanceCounter(Counted::RPCContainer), 0);
        s.host.Trace().Clear();
        // A counter of 0 writes no line. The check covers the entries of all modules, so a line
        // under another module would show up too.
        LogInstanceCounter();
        EXPECT_TRUE(s.host.Trace().Entries().empty());
    });
}

}  // namespace
}  // namespace kestwick::test
