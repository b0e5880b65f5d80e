// Every named call of the host's objects must ask its own switch: a
// switched-on fault of a name fails exactly the call of that name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/base/Error.h>
#include "sim/host/EventLoop.h"
#include "sim/host/Faults.h"
#include "sim/host/SimContainer.h"
#include "sim/host/SimFactory.h"
#include "sim/host/SimHandlingProxy.h"
#include "sim/host/SimHostTimer.h"
#include "sim/host/SimPlaceDataProxy.h"
#include "sim/host/SimSelectionView.h"
#include "sim/host/SimTraceService.h"

namespace kestwick::sim {
namespace {

// Holds one fresh set of host objects that share a single Faults, so a switch set there reaches
// whichever object a table entry calls. Members are built in the order of their declaration:
// faults and loop must stay before the objects that take them, and handling and factory before the
// members drawn from them.
struct World {
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::shared_ptr<EventLoop> loop = std::make_shared<EventLoop>();
    SimFactory factory{loop, faults};
    SimContainer container{{"M1", "N1"}, faults};
    std::shared_ptr<SimPlaceAndToolStub> stub = factory.NewStub();
    std::shared_ptr<host::PlaceToolEdge> edge;
    SimHandlingProxy handling{faults};
    // These three references name parts that handling owns, so that table entries can call a part
    // directly. Going through handling.Source() or handling.Tool() would ask the proxy's own
    // switch first.
    SimHandlingPlace& place = *handling.source;
    SimHandlingTool& tool = *handling.tool;
    SimHandlingOptions& options = *handling.options;
    SimPlaceDataProxy placeData{faults};
    SimSelectionView view{faults};
    SimToolSelection selection{faults};
    // Refers to the service the factory hands out and takes no share in it, so it is used only
    // while factory lives.
    SimTraceService& trace = *factory.TraceService();
    std::shared_ptr<SimHostTimer> timer = factory.NewTimer();

    // AddEdge and EdgeAt are fault points themselves. They run here before a test arms anything,
    // so even the entries Stub.AddEdge and Stub.EdgeAt get a complete World and fail only in their
    // own call. The stub is left without a place, so the SetPlace entry starts from a free stub
    // and an empty container.
    World() {
        stub->AddEdge(1);
        edge = stub->EdgeAt(1);
    }
};

// Pairs the name of a switch with a call that must ask it. The name is a view of a string literal
// and so stays valid for the whole run. The call gets its World as an argument and captures
// nothing, so one shared table can be run against a new World for each entry.
struct PointCall {
    std::string_view name;
    std::function<void(World&)> call;
};

// Builds the table once, on the first call, and gives both tests the same one: the first proves
// that each entry fails by its own switch, the second that the entries match the declared points.
const std::vector<PointCall>& Calls() {
    // Names follow the pattern object, dot, call, and setters end in .put, so reading and writing
    // one value have separate switches. Arguments such as nullptr or an empty list need not make
    // sense to the object: the injected error has to arrive first, so a method must ask its switch
    // before it checks its arguments. A call may pass other switches on its way.
    // ContainerNode.NodeId, for example, first goes through Container.Node, which is not armed and
    // lets it pass.
    static const std::vector<PointCall> calls = {
        {"Container.ContainerId", [](World& w) { w.container.ContainerId(); }},
        {"Container.Node", [](World& w) { w.container.Node(); }},
        {"Container.MagazineNo", [](World& w) { w.container.MagazineNo(); }},
        {"Container.State", [](World& w) { w.container.State(); }},
        {"Container.State.put", [](World& w) { w.container.SetState(1); }},
        {"Container.Active", [](World& w) { w.container.Active(); }},
        {"Container.Active.put", [](World& w) { w.container.SetActive(true); }},
        {"Container.ConfigNode", [](World& w) { w.container.ConfigNode(); }},
        {"Container.ProxyCount", [](World& w) { w.container.ProxyCount(); }},
        {"Container.Place", [](World& w) { w.container.Place(1); }},
        {"Container.SetPlace", [](World& w) { w.container.SetPlace(w.stub, 1); }},
        {"Container.DeletePlace", [](World& w) { w.container.DeletePlace(w.stub); }},
        {"ContainerNode.NodeId", [](World& w) { w.container.Node()->NodeId(); }},

        {"Stub.PlaceNo", [](World& w) { w.stub->PlaceNo(); }},
        {"Stub.IsEmptyPlace", [](World& w) { w.stub->IsEmptyPlace(); }},
        {"Stub.ToolId", [](World& w) { w.stub->ToolId(); }},
        {"Stub.ToolId.put", [](World& w) { w.stub->SetToolId("T"); }},
        {"Stub.DuploNo", [](World& w) { w.stub->DuploNo(); }},
        {"Stub.DuploNo.put", [](World& w) { w.stub->SetDuploNo(1); }},
        {"Stub.ToolText", [](World& w) { w.stub->ToolText(); }},
        {"Stub.ToolText.put", [](World& w) { w.stub->SetToolText("x"); }},
        {"Stub.ToolDataValid", [](World& w) { w.stub->ToolDataValid(); }},
        {"Stub.ToolDataValid.put", [](World& w) { w.stub->SetToolDataValid(true); }},
        {"Stub.TcDp1", [](World& w) { w.stub->TcDp1(); }},
        {"Stub.TcDp1.put", [](World& w) { w.stub->SetTcDp1(1); }},
        {"Stub.TcTp3", [](World& w) { w.stub->TcTp3(); }},
        {"Stub.TcTp3.put", [](World& w) { w.stub->SetTcTp3(1); }},
        {"Stub.TcTp4", [](World& w) { w.stub->TcTp4(); }},
        {"Stub.TcTp4.put", [](World& w) { w.stub->SetTcTp4(1); }},
        {"Stub.TcTp5", [](World& w) { w.stub->TcTp5(); }},
        {"Stub.TcTp5.put", [](World& w) { w.stub->SetTcTp5(1); }},
        {"Stub.TcTp6", [](World& w) { w.stub->TcTp6(); }},
        {"Stub.TcTp6.put", [](World& w) { w.stub->SetTcTp6(1); }},
        {"Stub.TcTp7", [](World& w) { w.stub->TcTp7(); }},
        {"Stub.TcTp7.put", [](World& w) { w.stub->SetTcTp7(1); }},
        {"Stub.TcTp8", [](World& w) { w.stub->TcTp8(); }},
        {"Stub.TcTp8.put", [](World& w) { w.stub->SetTcTp8(1); }},
        {"Stub.TcTp9", [](World& w) { w.stub->TcTp9(); }},
        {"Stub.TcTp9.put", [](World& w) { w.stub->SetTcTp9(1); }},
        {"Stub.EdgeCount", [](World& w) { w.stub->EdgeCount(); }},
        {"Stub.EdgeAt", [](World& w) { w.stub->EdgeAt(1); }},
        {"Stub.EdgeByNo", [](World& w) { w.stub->EdgeByNo(1); }},
        {"Stub.AddEdge", [](World& w) { w.stub->AddEdge(2); }},

        {"Edge.EdgeNo", [](World& w) { w.edge->EdgeNo(); }},
        {"Edge.EdgeNo.put", [](World& w) { w.edge->SetEdgeNo(2); }},
        {"Edge.TcMop1", [](World& w) { w.edge->TcMop1(); }},
        {"Edge.TcMop1.put", [](World& w) { w.edge->SetTcMop1(1); }},
        {"Edge.TcMop2", [](World& w) { w.edge->TcMop2(); }},
        {"Edge.TcMop2.put", [](World& w) { w.edge->SetTcMop2(1); }},
        {"Edge.TcMop3", [](World& w) { w.edge->TcMop3(); }},
        {"Edge.TcMop3.put", [](World& w) { w.edge->SetTcMop3(1); }},
        {"Edge.TcMop4", [](World& w) { w.edge->TcMop4(); }},
        {"Edge.TcMop4.put", [](World& w) { w.edge->SetTcMop4(1); }},
        {"Edge.TcMop11", [](World& w) { w.edge->TcMop11(); }},
        {"Edge.TcMop11.put", [](World& w) { w.edge->SetTcMop11(1); }},
        {"Edge.TcMop13", [](World& w) { w.edge->TcMop13(); }},
        {"Edge.TcMop13.put", [](World& w) { w.edge->SetTcMop13(1); }},

        {"HandlingProxy.SetHandler", [](World& w) { w.handling.SetHandler(nullptr); }},
        {"HandlingProxy.IsUnload", [](World& w) { w.handling.IsUnload(); }},
        {"HandlingProxy.Source", [](World& w) { w.handling.Source(); }},
        {"HandlingProxy.Target", [](World& w) { w.handling.Target(); }},
        {"HandlingProxy.Tool", [](World& w) { w.handling.Tool(); }},
        {"HandlingProxy.Options", [](World& w) { w.handling.Options(); }},
        {"HandlingProxy.SetError", [](World& w) { w.handling.SetError(2, ""); }},
        {"HandlingProxy.PlacesAssigned", [](World& w) { w.handling.PlacesAssigned(); }},
        {"HandlingProxy.PlacesFreed", [](World& w) { w.handling.PlacesFreed(); }},
        {"HandlingProxy.SetFreeTarget", [](World& w) { w.handling.SetFreeTarget(nullptr, 0); }},
        {"HandlingProxy.PrepareLoadDone", [](World& w) { w.handling.PrepareLoadDone(); }},
        {"HandlingProxy.PrepareUnloadDone", [](World& w) { w.handling.PrepareUnloadDone(); }},
        {"HandlingProxy.SetLoadTarget", [](World& w) { w.handling.SetLoadTarget(nullptr, 1); }},
        {"HandlingProxy.StartLoadDone", [](World& w) { w.handling.StartLoadDone(); }},
        {"HandlingProxy.UnloadStarted", [](World& w) { w.handling.UnloadStarted(); }},
        {"HandlingProxy.StartUnloadDone", [](World& w) { w.handling.StartUnloadDone({}); }},
        {"HandlingProxy.CommitUnloadDone", [](World& w) { w.handling.CommitUnloadDone(); }},
        {"HandlingPlace.Container", [](World& w) { w.place.Container(); }},
        {"HandlingPlace.PlaceNo", [](World& w) { w.place.PlaceNo(); }},
        {"HandlingTool.ToolId", [](World& w) { w.tool.ToolId(); }},
        {"HandlingTool.DuploNo", [](World& w) { w.tool.DuploNo(); }},
        {"HandlingTool.ToolText", [](World& w) { w.tool.ToolText(); }},
        {"HandlingTool.ToolDataValid", [](World& w) { w.tool.ToolDataValid(); }},
        {"HandlingTool.TcDp1", [](World& w) { w.tool.TcDp1(); }},
        {"HandlingTool.TcTp3", [](World& w) { w.tool.TcTp3(); }},
        {"HandlingTool.TcTp4", [](World& w) { w.tool.TcTp4(); }},
        {"HandlingTool.TcTp5", [](World& w) { w.tool.TcTp5(); }},
        {"HandlingTool.TcTp6", [](World& w) { w.tool.TcTp6(); }},
        {"HandlingTool.TcTp7", [](World& w) { w.tool.TcTp7(); }},
        {"HandlingOptions.ChangeDuploNo", [](World& w) { w.options.ChangeDuploNo(); }},
        {"HandlingOptions.NewDuploNo", [](World& w) { w.options.NewDuploNo(); }},
        {"HandlingOptions.CheckTargetPlace", [](World& w) { w.options.CheckTargetPlace(); }},

        {"PlaceDataProxy.SetHandler", [](World& w) { w.placeData.SetHandler(nullptr); }},
        {"PlaceDataProxy.ToolStub", [](World& w) { w.placeData.ToolStub(); }},
        {"PlaceDataProxy.CommandResult", [](World& w) { w.placeData.CommandResult(); }},
        {"PlaceDataProxy.CommandResult.put", [](World& w) { w.placeData.SetCommandResult(21); }},
        {"PlaceDataProxy.SetToolData", [](World& w) { w.placeData.SetToolData({}); }},
        {"PlaceDataProxy.ToolData", [](World& w) { w.placeData.ToolData(); }},

        {"SelectionView.ViewId", [](World& w) { w.view.ViewId(); }},
        {"SelectionView.ContextId", [](World& w) { w.view.ContextId(); }},
        {"SelectionView.Selection", [](World& w) { w.view.Selection(); }},
        {"ToolSelection.SelectionTime", [](World& w) { w.selection.SelectionTime(); }},
        {"ToolSelection.SelectToolId", [](World& w) { w.selection.SelectToolId(); }},
        {"ToolSelection.ToolId", [](World& w) { w.selection.ToolId(); }},
        {"ToolSelection.SelectDuploNo", [](World& w) { w.selection.SelectDuploNo(); }},
        {"ToolSelection.DuploNo", [](World& w) { w.selection.DuploNo(); }},

        {"TraceService.IsOn", [](World& w) { w.trace.IsOn(4400); }},
        {"TraceService.Write", [](World& w) { w.trace.Write(4400, "x"); }},
        {"TraceService.WriteError", [](World& w) { w.trace.WriteError(4400, 10, "x"); }},

        {"Timer.Name", [](World& w) { w.timer->Name(); }},
        {"Timer.Name.put", [](World& w) { w.timer->SetName("t"); }},
        {"Timer.Interval", [](World& w) { w.timer->Interval(); }},
        {"Timer.Interval.put", [](World& w) { w.timer->SetInterval(500); }},
        {"Timer.Enabled", [](World& w) { w.timer->Enabled(); }},
        {"Timer.Enabled.put", [](World& w) { w.timer->SetEnabled(true); }},
        {"Timer.Close", [](World& w) { w.timer->Close(); }},

        {"Factory.CreatePlaceAndToolStub", [](World& w) { w.factory.CreatePlaceAndToolStub(); }},
        {"Factory.CreateHostTimer", [](World& w) { w.factory.CreateHostTimer(); }},
        {"Factory.CreateLunet", [](World& w) { w.factory.CreateLunet(); }},
        {"Factory.CreateTraceService", [](World& w) { w.factory.CreateTraceService(); }},
    };
    return calls;
}

// Takes each entry through a new World, arms only the switch of that name and makes the call.
// Suppose SetTcTp4 asked for Stub.TcTp3.put by mistake: the armed Stub.TcTp4.put would never fire,
// the call would return normally, and the entry would be reported as not failing. ADD_FAILURE and
// EXPECT do not stop the loop, so one run reports every entry with such a mistake.
TEST(FaultPoints, EachCallAsksItsOwnSwitch) {
    for (const auto& [name, call] : Calls()) {
        // A new World for each entry keeps armed faults, the list of injected names and changed
        // objects from reaching the next one. With a shared World, the fault of the first entry
        // would still be armed while later entries run.
        World world;
        // Arming comes after the World is built, because its constructor makes named calls too.
        // Throw refuses a name that is not declared with std::invalid_argument, and as this line
        // stands outside the try block, a misspelt entry ends the test at once.
        world.faults->Throw(name, Error(4711, "geschaltet"));
        try {
            call(world);
            ADD_FAILURE() << name << " did not fail";
        } catch (const Error& error) {
            // Comparing the number tells the injected error from one the object raises by itself,
            // such as the Error for a place outside the container.
            EXPECT_EQ(error.number, 4711) << name;
        }
        // The whole list is compared, so exactly one fault fired, and under this name. The name is
        // a string_view and Injected gives strings, hence the explicit conversion.
        EXPECT_EQ(world.faults->Injected(), std::vector<std::string>{std::string(name)});
    }
}

// Compares the names in the table with those in kHostFaultPoints. A new point therefore needs an
// entry in Calls() as well, or this test fails; an entry whose point was removed or renamed fails
// it too.
TEST(FaultPoints, EveryDeclaredCallIsCovered) {
    std::set<std::string_view> declared;
    // The second value of insert is false when the name was already in the set. A point declared
    // twice would otherwise vanish silently, since a set keeps one of each.
    for (const auto& point : kHostFaultPoints) EXPECT_TRUE(declared.insert(point.name).second) << point.name;
    std::set<std::string_view> called;
    for (const auto& entry : Calls()) called.insert(entry.name);
    // Set equality works in both directions, and on a mismatch the message prints both sets, which
    // shows the name that is missing or left over.
    EXPECT_EQ(called, declared);
}

}  // namespace
}  // namespace kestwick::sim
