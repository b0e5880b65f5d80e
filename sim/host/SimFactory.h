// The stand-in host's factory for the objects the component creates:
// stubs, timers, data-link controls and the thread's trace service.
#pragma once

#include <functional>
#include <memory>

#include "host/HostFactory.h"
#include "sim/host/SimTraceService.h"

namespace kestwick::sim {

class SimFactory : public host::HostFactory {
public:
    SimFactory();

    std::shared_ptr<host::PlaceAndToolStub> CreatePlaceAndToolStub() override;
    std::shared_ptr<host::HostTimer> CreateHostTimer() override;
    std::shared_ptr<host::lunet> CreateLunet() override;
    std::shared_ptr<host::TraceService> CreateTraceService() override;

    // The one trace service this factory hands out.
    const std::shared_ptr<SimTraceService>& TraceService() const { return trace_; }

private:
    std::shared_ptr<SimTraceService> trace_;
};

}  // namespace kestwick::sim
