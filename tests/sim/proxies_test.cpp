/*
 * Drives the simulated proxies from both sides: a test raises an event, a connected worker
 * receives it, and answers given to the proxy are recorded for the test to read. SetHandler makes
 * the proxy an owner of the worker until DropHandler, which the tests observe through weak
 * pointers. Connections must not own the worker, or it would outlive that drop. Values a test puts
 * into the public members have to come back through the reading methods, and a shared Faults
 * object can make a named call throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/base/Event.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/Faults.h"
#include "sim/host/SimContainer.h"
#include "sim/host/SimHandlingProxy.h"
#include "sim/host/SimPlaceDataProxy.h"
#include "sim/host/SimSelectionView.h"

namespace kestwick::sim {
namespace {

// Plays the component's worker: connected to all eight events, held by the
// proxy through SetHandler only, and able to act inside an event.
class Worker : public host::HostObject {
public:
    // Connects first and hands the worker to the proxy last. The caller receives a strong pointer
    // as well, so a test about lifetime has to let go of it before the proxy is the sole owner.
    static std::shared_ptr<Worker> Attach(const std::shared_ptr<SimHandlingProxy>& proxy) {
        auto worker = std::make_shared<Worker>();
        auto& c = worker->connections;
        c.push_back(proxy->OnAssignePlaces.Connect(worker, &Worker::OnAssignePlaces));
        c.push_back(proxy->OnFreePlaces.Connect(worker, &Worker::OnFreePlaces));
        c.push_back(proxy->OnPrepareLoad.Connect(worker, &Worker::OnPrepareLoad));
        c.push_back(proxy->OnPrepareUnload.Connect(worker, &Worker::OnPrepareUnload));
        c.push_back(proxy->OnSearchFreeTarget.Connect(worker, &Worker::OnSearchFreeTarget));
        c.push_back(proxy->OnStartLoad.Connect(worker, &Worker::OnStartLoad));
        c.push_back(proxy->OnStartUnload.Connect(worker, &Worker::OnStartUnload));
        c.push_back(proxy->OnCommitUnload.Connect(worker, &Worker::OnCommitUnload));
        proxy->SetHandler(worker);
        return worker;
    }

    void OnAssignePlaces() { Seen("AssignePlaces"); }
    void OnFreePlaces() { Seen("FreePlaces"); }
    void OnPrepareLoad() { Seen("PrepareLoad"); }
    void OnPrepareUnload() { Seen("PrepareUnload"); }
    void OnSearchFreeTarget() { Seen("SearchFreeTarget"); }
    void OnStartLoad(const xmldom::Node& toolData) {
        startLoadData = toolData;
        Seen("StartLoad");
    }
    void OnStartUnload() { Seen("StartUnload"); }
    void OnCommitUnload() { Seen("CommitUnload"); }

    std::vector<std::string> events;
    xmldom::Node startLoadData;
    // Runs inside an event before the event is logged; left empty, it is skipped.
    std::function<void()> during;
    // Kept in the worker itself, so they go when it goes. A strong pointer back from a connection
    // would close a cycle, and the worker would never be freed.
    std::vector<Connection> connections;

private:
    void Seen(const char* event) {
        if (during) during();
        events.emplace_back(event);  // touches the worker after `during` ran
    }
};

class HandlingProxy : public ::testing::Test {
protected:
    // Passed to the proxy and to the containers the tests make, so one object plans the faults of
    // both.
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::shared_ptr<SimHandlingProxy> proxy = std::make_shared<SimHandlingProxy>(faults);
};

TEST_F(HandlingProxy, HandlerLivesUntilDropped) {
    // The returned shared_ptr is a temporary that dies with this statement, which leaves the
    // proxy's pointer as the one keeping the worker alive.
    std::weak_ptr<Worker> worker = Worker::Attach(proxy);
    EXPECT_FALSE(worker.expired());
    EXPECT_EQ(proxy->Handler(), worker.lock());
    proxy->DropHandler();
    EXPECT_TRUE(worker.expired());
    proxy->RaiseAssignePlaces();  // nobody listens any more
}

TEST_F(HandlingProxy, EachRaiseReachesItsOwnHandler) {
    auto worker = Worker::Attach(proxy);
    // The Document is a temporary, so using the node later relies on the node keeping its tree
    // alive.
    const auto toolData = xmldom::Document::parse("<ToolList/>").documentElement();
    proxy->RaiseAssignePlaces();
    proxy->RaiseFreePlaces();
    proxy->RaisePrepareLoad();
    proxy->RaisePrepareUnload();
    proxy->RaiseSearchFreeTarget();
    proxy->RaiseStartLoad(toolData);
    proxy->RaiseStartUnload();
    proxy->RaiseCommitUnload();
    // The full list is compared, so an event wired to the wrong handler, raised twice or delivered
    // after its Raise call has returned would show.
    EXPECT_EQ(worker->events,
              (std::vector<std::string>{"AssignePlaces", "FreePlaces", "PrepareLoad", "PrepareUnload",
                                        "SearchFreeTarget", "StartLoad", "StartUnload", "CommitUnload"}));
    EXPECT_EQ(worker->startLoadData, toolData);
}

TEST_F(HandlingProxy, HandlerDroppedInsideAnEventLivesToTheEventsEnd) {
    std::weak_ptr<Worker> weak;
    {
        auto worker = Worker::Attach(proxy);
        // Once the block below has ended, this drop releases the last owner outside the running
        // event. Seen still appends to events afterwards, which would touch freed memory if the
        // event did not hold the worker during the call.
        worker->during = [this] { proxy->DropHandler(); };
        weak = worker;
    }
    proxy->RaisePrepareLoad();
    // The event's own hold must end with the raise: the worker is gone as soon as RaisePrepareLoad
    // has returned.
    EXPECT_TRUE(weak.expired());
}

TEST_F(HandlingProxy, RecordsEveryAnswerInOrderWithItsArguments) {
    auto container = std::make_shared<SimContainer>(SimContainer::Setup{"M1", "N1"}, faults);
    const auto toolData = xmldom::Document::parse("<ToolList/>").documentElement();
    proxy->PlacesAssigned();
    proxy->SetError(402, "");
    proxy->SetLoadTarget(container, 7);
    // Null with place 0 is an answer too and gets its record like the others.
    proxy->SetFreeTarget(nullptr, 0);
    proxy->StartUnloadDone(toolData);
    proxy->SetError(2, "17");
    EXPECT_EQ(proxy->CallNames(), (std::vector<std::string>{"PlacesAssigned", "SetError", "SetLoadTarget",
                                                            "SetFreeTarget", "StartUnloadDone", "SetError"}));
    // Runs parallel to CallNames: index 2 is SetLoadTarget with place 7, index 5 the second
    // SetError. One record type serves different answers, so check just the fields that belong to
    // the answer at that index.
    const auto& calls = proxy->Calls();
    EXPECT_EQ(calls[1].code, 402);
    EXPECT_EQ(calls[2].container, container);
    EXPECT_EQ(calls[2].placeNo, 7);
    EXPECT_EQ(calls[3].container, nullptr);
    EXPECT_EQ(calls[4].toolData, toolData);
    EXPECT_EQ(calls[5].code, 2);
    EXPECT_EQ(calls[5].text, "17");
}

TEST_F(HandlingProxy, FailedAnswerLeavesNoRecord) {
    // Planned for the first call alone. That call throws before anything is recorded and the
    // second goes through, so two calls leave one record.
    faults->Throw("HandlingProxy.StartLoadDone", Error(5, "x"), FaultWhen::OnCall(1));
    EXPECT_THROW(proxy->StartLoadDone(), Error);
    proxy->StartLoadDone();
    EXPECT_EQ(proxy->CallNames(), std::vector<std::string>{"StartLoadDone"});
}

TEST_F(HandlingProxy, ShowsTheHandlingTheTestSet) {
    auto container = std::make_shared<SimContainer>(SimContainer::Setup{"M1", "N1"}, faults);
    // The test writes the members directly, while the component's view is through the methods of
    // the same names in capitals.
    proxy->isUnload = true;
    proxy->source->container = container;
    proxy->source->placeNo = 12;
    proxy->tool->toolId = "T1";
    proxy->tool->tcTp6 = 255;
    proxy->options->newDuploNo = 3;
    EXPECT_TRUE(proxy->IsUnload());
    EXPECT_EQ(proxy->Source()->Container(), container);
    EXPECT_EQ(proxy->Source()->PlaceNo(), 12);
    // The target object exists even when the test sets nothing in it; what is null is its
    // container.
    EXPECT_EQ(proxy->Target()->Container(), nullptr);
    EXPECT_EQ(proxy->Tool()->ToolId(), "T1");
    EXPECT_EQ(proxy->Tool()->TcTp6(), 255);
    EXPECT_EQ(proxy->Options()->NewDuploNo(), 3);
    // The tool itself may be null as well, and the method has to show the member's present value
    // rather than an earlier one.
    proxy->tool = nullptr;
    EXPECT_EQ(proxy->Tool(), nullptr);
}

// The smallest handler for the single event of the place data proxy; it logs the commands in the
// order they arrive.
class CommandWorker : public host::HostObject {
public:
    void OnNewCommand(int32_t command) { commands.push_back(command); }
    std::vector<int32_t> commands;
    Connection connection;
};

TEST(PlaceDataProxy, RaisesCommandsAndRecordsTheAnswers) {
    auto proxy = std::make_shared<SimPlaceDataProxy>();
    std::weak_ptr<CommandWorker> weak;
    {
        auto worker = std::make_shared<CommandWorker>();
        worker->connection = proxy->OnNewCommand.Connect(worker, &CommandWorker::OnNewCommand);
        proxy->SetHandler(worker);
        weak = worker;
    }
    proxy->RaiseNewCommand(12);
    proxy->RaiseNewCommand(15);
    // Locking succeeds because the proxy still owns the worker, and the temporary pointer lasts
    // until the comparison is done.
    EXPECT_EQ(weak.lock()->commands, (std::vector<int32_t>{12, 15}));

    // Starts at 0 and then shows the latest answer, while CommandResults keeps them all: after 99
    // and 22 it gives 22.
    EXPECT_EQ(proxy->CommandResult(), 0);
    proxy->SetCommandResult(99);
    proxy->SetCommandResult(22);
    EXPECT_EQ(proxy->CommandResults(), (std::vector<int32_t>{99, 22}));
    EXPECT_EQ(proxy->CommandResult(), 22);

    const auto tool = xmldom::Document::parse("<ToolList><DataElem/></ToolList>").documentElement();
    proxy->SetToolData(tool);
    // Has to stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(proxy->ToolDataGiven().size(), 1u);
    EXPECT_EQ(proxy->ToolDataGiven().front(), tool) << "the very node, not a copy";

    proxy->DropHandler();
    EXPECT_TRUE(weak.expired());
}

TEST(PlaceDataProxy, ShowsTheStubAndDataTheTestSet) {
    auto proxy = std::make_shared<SimPlaceDataProxy>();
    // Before the test sets anything, the stub is a null pointer and the data a document that tests
    // false.
    EXPECT_EQ(proxy->ToolStub(), nullptr);
    EXPECT_FALSE(proxy->ToolData());
    proxy->toolStub = std::make_shared<SimPlaceAndToolStub>();
    proxy->toolData = xmldom::Document::parse("<ToolList/>");
    EXPECT_EQ(proxy->ToolStub(), proxy->toolStub);
    EXPECT_EQ(proxy->ToolData(), proxy->toolData);
}

TEST(SelectionView, ShowsTheSelectionTheTestSet) {
    SimSelectionView view;
    view.viewId = "V1";
    view.contextId = "C1";
    EXPECT_EQ(view.Selection(), nullptr);
    view.selection = std::make_shared<SimToolSelection>();
    view.selection->selectionTime = 45000.5;
    view.selection->selectToolId = true;
    view.selection->toolId = "T1";
    // Above 32767, so a signed 16-bit field anywhere on the way would change it. Setting the
    // number leaves selectDuploNo false: value and flag are independent.
    view.selection->duploNo = 40000;
    EXPECT_EQ(view.ViewId(), "V1");
    EXPECT_EQ(view.ContextId(), "C1");
    // Exact comparison is fine here, as 45000.5 has an exact binary form.
    EXPECT_EQ(view.Selection()->SelectionTime(), 45000.5);
    EXPECT_TRUE(view.Selection()->SelectToolId());
    EXPECT_FALSE(view.Selection()->SelectDuploNo());
    EXPECT_EQ(view.Selection()->ToolId(), "T1");
    EXPECT_EQ(view.Selection()->DuploNo(), 40000);
}

}  // namespace
}  // namespace kestwick::sim
