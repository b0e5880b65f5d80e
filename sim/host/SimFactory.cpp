#include "sim/host/SimFactory.h"

#include "host/Error.h"

namespace kestwick::sim {

SimFactory::SimFactory() : trace_(std::make_shared<SimTraceService>()) {}

std::shared_ptr<host::PlaceAndToolStub> SimFactory::CreatePlaceAndToolStub() { ThrowError(err::MissingObject); }

std::shared_ptr<host::HostTimer> SimFactory::CreateHostTimer() { ThrowError(err::MissingObject); }

std::shared_ptr<host::lunet> SimFactory::CreateLunet() { ThrowError(err::MissingObject); }

std::shared_ptr<host::TraceService> SimFactory::CreateTraceService() { return trace_; }

}  // namespace kestwick::sim
