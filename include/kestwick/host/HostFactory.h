// The host objects the component creates itself: stubs, timers, data-link
// controls and the per-thread trace service. The host installs a factory on
// its thread before it creates containers there.
#pragma once

#include <memory>

#include <kestwick/base/Export.h>

namespace kestwick::host {

class PlaceAndToolStub;
class HostTimer;
class lunet;
class TraceService;

class KESTWICK_API HostFactory {
public:
    virtual ~HostFactory() = default;
    virtual std::shared_ptr<PlaceAndToolStub> CreatePlaceAndToolStub() = 0;
    virtual std::shared_ptr<HostTimer> CreateHostTimer() = 0;
    virtual std::shared_ptr<lunet> CreateLunet() = 0;
    virtual std::shared_ptr<TraceService> CreateTraceService() = 0;
};

// Installs the factory of the calling thread; installing nothing removes it.
KESTWICK_API void InstallHostFactory(std::shared_ptr<HostFactory> factory);
// The calling thread's factory; throws Error 91 when none is installed.
KESTWICK_API HostFactory& CurrentHostFactory();

}  // namespace kestwick::host
