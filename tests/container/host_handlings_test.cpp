// Handlings as a real host drives them against the container and the
// in-process host computer: tools moved at the host before their report,
// loads made from inside the host's own DeletePlace, a container whose Init
// failed, and events raised on another thread than the container's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kestwick/host/HostFactory.h>
#include <kestwick/host/PlaceDataProxy.h>
#include "tests/handling/HandlingScene.h"
#include "tests/support/ErrorCodes.h"
#include "tests/support/SimHostThread.h"
#include "tests/support/TransferScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A host container that, once, lets the host react from inside its own
// DeletePlace, after the stub has gone.
class ReactingContainer : public sim::SimContainer {
public:
    using SimContainer::SimContainer;
    int32_t DeletePlace(const std::shared_ptr<host::PlaceAndToolStub>& stub) override {
        const int32_t result = SimContainer::DeletePlace(stub);
        if (auto react = std::exchange(onDelete, {})) react();
        return result;
    }
    std::function<void()> onDelete;
};

struct HandlingRoads : TransferScene {
    // A load of toolId from another container into place placeNo of the
    // container, handed to the container.
    std::shared_ptr<sim::SimHandlingProxy> LoadProxy(int32_t placeNo, const std::string& toolId) {
        auto proxy = host.NewHandlingProxy();
        proxy->source->container = Other();
        proxy->source->placeNo = 1;
        proxy->target->container = target;
        proxy->target->placeNo = placeNo;
        proxy->tool->toolId = toolId;
        proxy->tool->duploNo = 1;
        component->ContainerObj_Notify(host::HANDLING_PROXY, proxy);
        return proxy;
    }
    // The whole load as the host raises it; the tool's document stays with
    // the test.
    void Load(const sim::SimHandlingProxy& proxy, const std::string& toolId) {
        proxy.RaiseAssignePlaces();
        proxy.RaisePrepareLoad();
        documents.push_back(ToolDocument(toolId, 1));
        proxy.RaiseStartLoad(documents.back().documentElement());
    }
    std::shared_ptr<sim::SimContainer> Other() {
        if (!other) other = host.CreateContainer({.containerId = "C9", .nodeId = "N1", .magazineNo = 9});
        return other;
    }
    std::string ToolIdAt(int32_t placeNo) const {
        const auto stub = target->StubAt(placeNo);
        return stub ? stub->ToolId() : std::string("<free>");
    }
    std::vector<int32_t> WorkerReports() const { return ErrorCodes(host.Trace().Errors(trace::kRPCHandlingWorker)); }

    std::shared_ptr<sim::SimContainer> target = container;
    std::shared_ptr<RPCContainer> component = rpc;
    std::shared_ptr<sim::SimContainer> other;
    std::vector<xmldom::Document> documents;
};

// The host moves T2 on before its report has run: a load into T2's old
// place finds the place's key still held. It is refused and undone; T2 is
// reported all the same, and the host loads the place again after that.
TEST(HostHandlings, ALoadIntoAPlaceWhoseToolMovedOnBeforeItsReportIsUndone) {
    InFreshScene<HandlingRoads>([](HandlingRoads& s) {
        auto t2 = s.LoadProxy(7, "T2");
        s.Load(*t2, "T2");
        ASSERT_EQ(t2->CallNames().back(), "StartLoadDone");
        const auto moved = s.container->StubAt(7);
        ASSERT_EQ(s.container->DeletePlace(moved), 0);
        ASSERT_EQ(s.container->SetPlace(moved, 8), 0);

        auto t3 = s.LoadProxy(7, "T3");
        s.Load(*t3, "T3");
        EXPECT_THAT(s.WorkerReports(), ElementsAre(110));
        ASSERT_EQ(t3->CallNames().back(), "SetError");
        EXPECT_EQ(t3->Calls().back().code, 2);
        EXPECT_EQ(s.ToolIdAt(7), kReservation) << "T3 is not left in the place without its record";
        t3->RaiseFreePlaces();
        EXPECT_EQ(t3->CallNames().back(), "PlacesFreed");
        EXPECT_EQ(s.ToolIdAt(7), "<free>");

        s.Run(3000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T2,1|")));
        EXPECT_EQ(s.Views().GetViewIdCount(), 0);

        t3->ClearCalls();
        s.Load(*t3, "T3");
        EXPECT_EQ(t3->CallNames().back(), "StartLoadDone");
        s.Run(3000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T2,1|"), StartsWith("-|27|T3,1|")));
        EXPECT_THAT(s.container->TakenPlaces(), IsEmpty());
        EXPECT_THAT(ErrorCodes(s.Errors()), IsEmpty());
    });
}

// The host loads T3 into place 7 from inside the DeletePlace that ends
// T2's report there: T3 finds the place's key free, and is reported in turn.
TEST(HostHandlings, ALoadFromInsideTheDeletionThatEndsAReportIsRecorded) {
    InFreshScene<HandlingRoads>([](HandlingRoads& s) {
        auto reacting = std::make_shared<ReactingContainer>(
            sim::SimContainer::Setup{.containerId = "C3", .nodeId = "N1", .magazineNo = 3, .placeCount = 99},
            s.host.Factory().Faults());
        s.target = reacting;
        s.component = std::make_shared<RPCContainer>();
        ASSERT_EQ(s.component->ContainerObj_Init(reacting, s.host.NewConfiguration()), 0);

        auto t2 = s.LoadProxy(7, "T2");
        s.Load(*t2, "T2");
        auto t3 = s.LoadProxy(7, "T3");
        reacting->onDelete = [&] { s.Load(*t3, "T3"); };
        s.Run(2000);
        EXPECT_THAT(t3->CallNames(),
                    ElementsAre("PlacesAssigned", "PrepareLoadDone", "SetLoadTarget", "StartLoadDone"));
        EXPECT_EQ(s.ToolIdAt(7), "T3");
        EXPECT_EQ(s.component->ViewIds().GetViewIdCount(), 1);

        s.Run(3000);
        EXPECT_THAT(s.Poked("R_DATA_H"), ElementsAre(StartsWith("-|27|T2,1|"), StartsWith("-|27|T3,1|")));
        EXPECT_THAT(reacting->TakenPlaces(), IsEmpty());
        EXPECT_THAT(s.WorkerReports(), IsEmpty());
        s.component->ContainerObj_Free();
    });
}

// A container whose Init failed (its unload timer could not be created)
// would never report a loaded tool: it refuses every handling event and
// every selection, one report each, and loads or requests nothing.
TEST(HostHandlings, AContainerWhoseInitFailedRefusesHandlingsAndSelections) {
    InFreshScene<HandlingRoads>([](HandlingRoads& s) {
        s.target = s.host.CreateContainer({.containerId = "C2", .nodeId = "N1", .magazineNo = 2, .placeCount = 99});
        s.component = std::make_shared<RPCContainer>();
        s.host.Faults().Throw("Factory.CreateHostTimer", Error(7, "Nicht genügend Speicher"));
        EXPECT_EQ(s.component->ContainerObj_Init(s.target, s.host.NewConfiguration()), 0);
        s.host.Faults().ClearAll();
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(10));
        s.host.Trace().Clear();

        auto proxy = s.LoadProxy(7, "T2");
        s.Load(*proxy, "T2");
        ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError", "SetError", "SetError"));
        const auto refusals = s.host.Trace().Errors(trace::kRPCHandlingWorker);
        ASSERT_EQ(refusals.size(), 3u);
        for (std::size_t n = 0; n < refusals.size(); ++n) {
            EXPECT_EQ(refusals[n].code, 120);
            EXPECT_EQ(proxy->Calls()[n].code, 2);
            EXPECT_EQ(proxy->Calls()[n].text, std::to_string(std::abs(refusals[n].reportNo)));
        }
        EXPECT_EQ(refusals[2].text,
                  "RPCHandlingWorker.pHandlingProxy_OnStartLoad: Container nicht initialisiert, Ereignis abgewiesen");
        EXPECT_THAT(s.host.Trace().Lines(trace::kRPCHandlingWorker),
                    ElementsAre("RPCHandlingWorker.Init()", "RPCHandlingWorker.Init() completed"))
            << "one report per refusal, no more";
        EXPECT_THAT(s.target->TakenPlaces(), IsEmpty());

        auto select = [&](double time) {
            auto view = s.host.NewSelectionView();
            view->selection = s.host.NewToolSelection();
            view->selection->selectionTime = time;
            view->selection->toolId = "DRILL_8";
            view->selection->duploNo = 1;
            view->selection->selectToolId = view->selection->selectDuploNo = true;
            s.component->ContainerObj_Notify(host::SELECTION_UPDATE, view);
        };
        select(1);
        select(2);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(14, 14));
        s.Run(3000);
        EXPECT_THAT(s.Poked("T_DATA_H"), IsEmpty());
        s.component->ContainerObj_Free();
    });
}

// A host pool thread raising a handling event, calling ContainerObj_Notify
// or sending a place-data command touches nothing of the container: the
// proxy hears of the failure, the calling thread's trace of the call, and
// the container's thread of nothing at all.
TEST(HostHandlings, CallsFromAnotherThreadTouchNothing) {
    struct Case {
        const char* what;
        int32_t module;
        int32_t code;
    };
    const Case cases[] = {
        {"handling event", trace::kRPCHandlingWorker, 121},
        {"notification", trace::kRPCContainer, 21},
        {"place-data command", trace::kRPCPlaceDataWorker, 21},
    };
    for (const Case& c : cases) {
        for (const bool withFactory : {true, false}) {
            InFreshScene<HandlingRoads>([&](HandlingRoads& s) {
                const std::string what = std::string(c.what) + (withFactory ? "" : ", thread without factory");
                auto loaded = s.LoadProxy(3, "T3");
                s.Load(*loaded, "T3");
                auto proxy = s.LoadProxy(7, "T7");
                auto placeData = s.host.NewPlaceDataProxy();
                placeData->toolStub = s.container->StubAt(3);
                s.rpc->ContainerObj_Notify(host::PLACE_DATA, placeData);
                auto view = s.host.NewSelectionView();
                view->selection = s.host.NewToolSelection();
                view->selection->selectionTime = 5;
                s.host.Trace().Clear();

                const auto call = [&] {
                    if (c.module == trace::kRPCHandlingWorker) proxy->RaiseAssignePlaces();
                    if (c.module == trace::kRPCContainer) s.rpc->ContainerObj_Notify(host::SELECTION_UPDATE, view);
                    if (c.module == trace::kRPCPlaceDataWorker) placeData->RaiseNewCommand(host::PROXY_READ_DATA);
                };
                std::vector<sim::TraceEntry> elsewhere;
                if (withFactory) {
                    elsewhere = RunWithSimHost(call)->Errors();
                } else {
                    std::thread(call).join();
                }

                if (withFactory) {
                    ASSERT_EQ(elsewhere.size(), 1u) << what;
                    EXPECT_EQ(elsewhere[0].module, c.module) << what;
                    EXPECT_EQ(elsewhere[0].code, c.code) << what;
                }
                EXPECT_THAT(s.host.Trace().Entries(), IsEmpty()) << what << ": nothing on the container's thread";
                EXPECT_THAT(s.container->TakenPlaces(), ElementsAre(3)) << what;
                if (c.module == trace::kRPCHandlingWorker) {
                    ASSERT_THAT(proxy->CallNames(), ElementsAre("SetError")) << what;
                    EXPECT_EQ(proxy->Calls()[0].code, 2) << what;
                    EXPECT_EQ(proxy->Calls()[0].text,
                              withFactory ? std::to_string(std::abs(elsewhere[0].reportNo)) : std::string())
                        << what;
                }
                if (c.module == trace::kRPCPlaceDataWorker) {
                    EXPECT_THAT(placeData->CommandResults(), ElementsAre(host::kCommandFailed)) << what;
                    EXPECT_THAT(placeData->ToolDataGiven(), IsEmpty()) << what;
                }

                // On the container's thread the same calls are served.
                call();
                if (c.module == trace::kRPCHandlingWorker) {
                    EXPECT_EQ(proxy->CallNames().back(), "PlacesAssigned") << what;
                }
                if (c.module == trace::kRPCPlaceDataWorker) {
                    EXPECT_EQ(placeData->CommandResults().back(), 21) << what;
                }
            });
        }
    }
}

}  // namespace
}  // namespace kestwick::test
