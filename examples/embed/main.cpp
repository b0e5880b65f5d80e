// A host that embeds the component: it registers the installed library,
// creates the container by its class name, lets the operator's selection
// fetch one tool from the host computer, loads a second tool through a
// handling proxy, reads a tool's data through a place-data proxy and
// prints the magazine. Everything runs on the stand-ins' virtual clock.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/container/EntryPoints.h>
#include <kestwick/host/Container.h>
#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>

#include "sim/flr/FlrLink.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/host/SimHost.h"
#include "sim/support/TempFolder.h"

namespace {

using namespace kestwick;

constexpr const char* kReamer =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>REAMER_10</TC_TP2>)"
    R"(<TC_TP3>1</TC_TP3><TC_TP4>1</TC_TP4><TC_TP5>1</TC_TP5><TC_TP6>1</TC_TP6><TC_TP7>9</TC_TP7><TC_TP8>2</TC_TP8>)"
    R"(<TC_TP9>2</TC_TP9></TC_TP><DataElem Index="1"><TC_DP><TC_DP1>130</TC_DP1><TC_DP3>110</TC_DP3>)"
    R"(<TC_DP6>5</TC_DP6></TC_DP><TC_MOP><TC_MOP3>20</TC_MOP3><TC_MOP4>150</TC_MOP4><TC_MOP13>150</TC_MOP13>)"
    R"(</TC_MOP></DataElem></DataElem></ToolList>)";

// The library this program linked: the host registers the very copy it
// uses itself, so that host and component share one XML layer.
std::string LinkedLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KestwickInterfaceVersion), &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::canonical(info.dli_fname).string();
}

void Select(sim::SimHost& host, host::ContainerObj& component, const std::shared_ptr<sim::SimSelectionView>& view,
            double time) {
    auto selection = host.NewToolSelection();
    selection->selectionTime = time;
    selection->selectToolId = true;
    selection->toolId = "DRILL_8";
    selection->selectDuploNo = true;
    selection->duploNo = 1;
    view->selection = selection;
    component.ContainerObj_Notify(host::SELECTION_UPDATE, view);
}

int Run() {
    const sim::TempFolder folder;
    sim::SimHost host({.clock = sim::EventLoop::Clock::Virtual, .registrationFolder = folder.Path()});
    auto computer = std::make_shared<sim::HostComputer>(sim::HostComputerOptions{
        .toolFolder = folder.Path() + "/tools", .exchangeFolder = folder.Path() + "/exchange"});
    sim::StoreSampleTools(*computer);
    sim::UseInProcessLink(host.Factory(), computer);

    const std::string library = LinkedLibrary();
    host.Loader().RegisterServer(library);
    const auto magazine =
        host.CreateContainer({.containerId = "MAG-1", .nodeId = "N1", .magazineNo = 1, .placeCount = 8});
    const auto station =
        host.CreateContainer({.containerId = "STATION", .nodeId = "N1", .magazineNo = 2, .placeCount = 1});
    const auto component = host.CreateObject(kKestwickContainerClass);
    component->ContainerObj_Init(magazine, host.NewConfiguration());
    std::cout << "loaded " << kKestwickContainerClass << " from " << library << ", State " << magazine->State() << "\n";

    // The first selection after Init only records its time; the second
    // fetches the tool from the host computer.
    const auto view = host.NewSelectionView();
    view->viewId = "TOOLS";
    view->contextId = "CELL";
    const double day = 46379.25, second = 1.0 / 86400;
    Select(host, *component, view, day);
    Select(host, *component, view, day + second);
    host.Loop().RunUntil([&] { return magazine->TakenPlaces().size() == 1 && magazine->State() == 2; }, 60'000);

    // A handling proxy loads REAMER_10/1 from the station.
    const auto reamer = host.NewStub();
    reamer->SetToolId("REAMER_10");
    reamer->SetDuploNo(1);
    station->SetPlace(reamer, 1);
    const auto load = host.NewHandlingProxy();
    load->source->container = station;
    load->source->placeNo = 1;
    load->target->container = magazine;
    load->tool->toolId = "REAMER_10";
    load->tool->duploNo = 1;
    component->ContainerObj_Notify(host::HANDLING_PROXY, load);
    const xmldom::Document tool = xmldom::Document::parse(kReamer);
    load->RaiseAssignePlaces();
    load->RaisePrepareLoad();
    load->RaiseStartLoad(tool.documentElement());
    station->DeletePlace(reamer);
    load->DropHandler();

    // The host reads the fetched tool's data.
    const auto read = host.NewPlaceDataProxy();
    read->toolStub = magazine->StubAt(magazine->TakenPlaces().front());
    component->ContainerObj_Notify(host::PLACE_DATA, read);
    read->RaiseNewCommand(host::PROXY_READ_DATA);
    const bool answered = !read->CommandResults().empty() && read->CommandResults().back() == 21;
    std::cout << "PROXY_READ_DATA -> " << (read->CommandResults().empty() ? 0 : read->CommandResults().back()) << "\n";
    read->DropHandler();

    std::cout << magazine->ContainerId() << ":\n";
    for (const int32_t placeNo : magazine->TakenPlaces()) {
        const auto stub = magazine->StubAt(placeNo);
        std::cout << "  place " << placeNo << ": " << stub->ToolId() << "/" << stub->DuploNo() << "\n";
    }
    const bool ok = magazine->TakenPlaces().size() == 2 && answered && host.Trace().Errors().empty();

    component->ContainerObj_Free();
    host.Loader().UnregisterServer(library);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const kestwick::Error& error) {
        std::cerr << "embed: " << error.description << " (" << error.number << ")\n";
        return EXIT_FAILURE;
    }
}
