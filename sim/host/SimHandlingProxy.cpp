/*
 * Turns the component's answers into a list the test can read. Each answer packs its name and
 * arguments into a ProxyCall and passes it to Record, which asks the fault switches before
 * appending it. SetHandler goes through the switches too but adds no entry; it stores the handler
 * that the raises hold on to.
 */
#include "sim/host/SimHandlingProxy.h"

#include <utility>

namespace kestwick::sim {

// The four objects copy the pointer and faults_ takes it last by move. faults_ is declared after
// them and so is initialised after them; moving it earlier would hand them null.
SimHandlingProxy::SimHandlingProxy(std::shared_ptr<Faults> faults)
    : source(std::make_shared<SimHandlingPlace>(faults)),
      target(std::make_shared<SimHandlingPlace>(faults)),
      tool(std::make_shared<SimHandlingTool>(faults)),
      options(std::make_shared<SimHandlingOptions>(faults)),
      faults_(std::move(faults)) {}

void SimHandlingProxy::SetHandler(const host::HostObjectPtr& handler) {
    // Checked before the slot changes, so if this throws the previous handler stays in place.
    faults_->Check("HandlingProxy.SetHandler");
    handler_.Set(handler);
}

void SimHandlingProxy::SetError(int32_t code, const std::string& text) {
    // Fields not named here keep their defaults, such as placeNo 0. Designated initialisers must
    // follow the order of declaration in ProxyCall.
    Record("HandlingProxy.SetError", {.name = "SetError", .code = code, .text = text});
}

void SimHandlingProxy::PlacesAssigned() { Record("HandlingProxy.PlacesAssigned", {.name = "PlacesAssigned"}); }

void SimHandlingProxy::PlacesFreed() { Record("HandlingProxy.PlacesFreed", {.name = "PlacesFreed"}); }

void SimHandlingProxy::SetFreeTarget(const std::shared_ptr<host::Container>& container, int32_t placeNo) {
    // The entry shares ownership of the container, which therefore lives at least until ClearCalls
    // or the end of the proxy. Neither argument is checked, so a null container is recorded as it
    // came.
    Record("HandlingProxy.SetFreeTarget", {.name = "SetFreeTarget", .container = container, .placeNo = placeNo});
}

void SimHandlingProxy::PrepareLoadDone() { Record("HandlingProxy.PrepareLoadDone", {.name = "PrepareLoadDone"}); }

void SimHandlingProxy::PrepareUnloadDone() { Record("HandlingProxy.PrepareUnloadDone", {.name = "PrepareUnloadDone"}); }

void SimHandlingProxy::SetLoadTarget(const std::shared_ptr<host::Container>& container, int32_t placeNo) {
    Record("HandlingProxy.SetLoadTarget", {.name = "SetLoadTarget", .container = container, .placeNo = placeNo});
}

void SimHandlingProxy::StartLoadDone() { Record("HandlingProxy.StartLoadDone", {.name = "StartLoadDone"}); }

void SimHandlingProxy::UnloadStarted() { Record("HandlingProxy.UnloadStarted", {.name = "UnloadStarted"}); }

void SimHandlingProxy::StartUnloadDone(const xmldom::Node& toolData) {
    Record("HandlingProxy.StartUnloadDone", {.name = "StartUnloadDone", .toolData = toolData});
}

void SimHandlingProxy::CommitUnloadDone() { Record("HandlingProxy.CommitUnloadDone", {.name = "CommitUnloadDone"}); }

std::vector<std::string> SimHandlingProxy::CallNames() const {
    std::vector<std::string> names;
    // The names are copied, so the result stays usable after ClearCalls.
    for (const auto& call : calls_) names.push_back(call.name);
    return names;
}

// A call that the fault switches make fail leaves no record.
void SimHandlingProxy::Record(std::string_view point, ProxyCall call) {
    faults_->Check(point);
    calls_.push_back(std::move(call));
}

}  // namespace kestwick::sim
