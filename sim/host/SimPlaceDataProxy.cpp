/*
 * Records what the component hands over by appending to lists; Check runs first, so a call it
 * throws from leaves no record.
 */
#include "sim/host/SimPlaceDataProxy.h"

namespace kestwick::sim {

void SimPlaceDataProxy::SetHandler(const host::HostObjectPtr& handler) {
    faults_->Check("PlaceDataProxy.SetHandler");
    handler_.Set(handler);
}

int32_t SimPlaceDataProxy::CommandResult() const {
    faults_->Check("PlaceDataProxy.CommandResult");
    // Reads back the latest value written, or 0 before the first write.
    return commandResults_.empty() ? 0 : commandResults_.back();
}

void SimPlaceDataProxy::SetCommandResult(int32_t value) {
    faults_->Check("PlaceDataProxy.CommandResult.put");
    commandResults_.push_back(value);
}

void SimPlaceDataProxy::SetToolData(const xmldom::Node& given) {
    faults_->Check("PlaceDataProxy.SetToolData");
    toolDataGiven_.push_back(given);
}

}  // namespace kestwick::sim
