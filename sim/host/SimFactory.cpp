/*
 * Each Create call asks the fault switches under its own name and then hands out a new stub or
 * timer, whatever the lunet creator returns, or the shared trace service.
 */
#include "sim/host/SimFactory.h"

#include <utility>

#include <kestwick/base/Error.h>

namespace kestwick::sim {

// trace_ is built from the member faults_, not the moved-from parameter, so it must stay declared
// after it.
SimFactory::SimFactory(std::shared_ptr<EventLoop> loop, std::shared_ptr<sim::Faults> faults)
    : loop_(std::move(loop)), faults_(std::move(faults)), trace_(std::make_shared<SimTraceService>(faults_)) {}

std::shared_ptr<host::PlaceAndToolStub> SimFactory::CreatePlaceAndToolStub() {
    faults_->Check("Factory.CreatePlaceAndToolStub");
    return NewStub();
}

std::shared_ptr<host::HostTimer> SimFactory::CreateHostTimer() {
    faults_->Check("Factory.CreateHostTimer");
    return NewTimer();
}

std::shared_ptr<host::lunet> SimFactory::CreateLunet() {
    faults_->Check("Factory.CreateLunet");
    // Calling an empty std::function would throw std::bad_function_call instead of a host error.
    if (!lunetCreator_) ThrowError(err::kMissingObject, "Objekt nicht verfügbar");
    return lunetCreator_();
}

std::shared_ptr<host::TraceService> SimFactory::CreateTraceService() {
    faults_->Check("Factory.CreateTraceService");
    return trace_;
}

}  // namespace kestwick::sim
