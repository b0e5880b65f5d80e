// The stand-in host's factory for the objects the component creates:
// stubs, timers on the host's event loop, data-link controls (through a
// pluggable creator) and the thread's one trace service. Every creation
// goes through the host's fault switches.
#pragma once

#include <functional>
#include <memory>

#include <kestwick/host/HostFactory.h>
#include "sim/host/EventLoop.h"
#include "sim/host/Faults.h"
#include "sim/host/SimHostTimer.h"
#include "sim/host/SimPlaceAndToolStub.h"
#include "sim/host/SimTraceService.h"

namespace kestwick::sim {

class SimFactory : public host::HostFactory {
public:
    using LunetCreator = std::function<std::shared_ptr<host::lunet>()>;

    explicit SimFactory(std::shared_ptr<EventLoop> loop = std::make_shared<EventLoop>(),
                        std::shared_ptr<sim::Faults> faults = std::make_shared<sim::Faults>());

    std::shared_ptr<host::PlaceAndToolStub> CreatePlaceAndToolStub() override;
    std::shared_ptr<host::HostTimer> CreateHostTimer() override;
    std::shared_ptr<host::lunet> CreateLunet() override;
    std::shared_ptr<host::TraceService> CreateTraceService() override;

    // Until a creator is set, CreateLunet throws Error 91.
    void SetLunetCreator(LunetCreator creator) { lunetCreator_ = std::move(creator); }
    // The creator set last, so that a caller can wrap what it makes.
    const LunetCreator& GetLunetCreator() const { return lunetCreator_; }

    // The same objects without a host call, for the test's own use.
    std::shared_ptr<SimPlaceAndToolStub> NewStub() const { return std::make_shared<SimPlaceAndToolStub>(faults_); }
    std::shared_ptr<SimHostTimer> NewTimer() const { return SimHostTimer::Create(loop_, faults_); }

    // The one trace service this factory hands out.
    const std::shared_ptr<SimTraceService>& TraceService() const { return trace_; }
    const std::shared_ptr<EventLoop>& Loop() const { return loop_; }
    const std::shared_ptr<sim::Faults>& Faults() const { return faults_; }

private:
    std::shared_ptr<EventLoop> loop_;
    std::shared_ptr<sim::Faults> faults_;
    std::shared_ptr<SimTraceService> trace_;
    LunetCreator lunetCreator_;
};

}  // namespace kestwick::sim
