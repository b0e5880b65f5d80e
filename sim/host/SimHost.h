// The stand-in host server: owns its containers, the event loop, the
// factory with the trace service and the fault switches shared by all its
// objects. It installs its factory on the thread that makes it and creates
// component objects by class name through a ComponentLoader. One host per
// thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/ContainerObj.h>
#include "sim/host/ComponentLoader.h"
#include "sim/host/EventLoop.h"
#include "sim/host/Faults.h"
#include "sim/host/SimContainer.h"
#include "sim/host/SimFactory.h"
#include "sim/host/SimHandlingProxy.h"
#include "sim/host/SimPlaceDataProxy.h"
#include "sim/host/SimSelectionView.h"
#include "sim/host/SimTraceService.h"

namespace kestwick::sim {

struct SimHostOptions {
    EventLoop::Clock clock = EventLoop::Clock::Virtual;
    // Where the registration files of component classes are.
    std::string registrationFolder;
};

class SimHost {
public:
    explicit SimHost(SimHostOptions options = {});
    // Drops the handlers of the proxies it made (so that no worker and proxy
    // keep each other alive) and removes its factory from the thread.
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    std::shared_ptr<SimContainer> CreateContainer(SimContainer::Setup setup);
    const std::vector<std::shared_ptr<SimContainer>>& Containers() const { return containers_; }

    // Component objects, by class name ("Kestwick.RPCContainer").
    std::shared_ptr<host::ContainerObj> CreateObject(const std::string& className);
    ComponentLoader& Loader() { return loader_; }

    // Host objects the test hands to the component, on this host's faults.
    std::shared_ptr<SimHandlingProxy> NewHandlingProxy();
    std::shared_ptr<SimPlaceDataProxy> NewPlaceDataProxy();
    std::shared_ptr<SimSelectionView> NewSelectionView() const;
    std::shared_ptr<SimToolSelection> NewToolSelection() const;
    std::shared_ptr<SimPlaceAndToolStub> NewStub() const { return factory_->NewStub(); }
    std::shared_ptr<SimContainerConfiguration> NewConfiguration() const;

    EventLoop& Loop() const { return *factory_->Loop(); }
    SimFactory& Factory() const { return *factory_; }
    SimTraceService& Trace() const { return *factory_->TraceService(); }
    sim::Faults& Faults() const { return *factory_->Faults(); }

private:
    std::shared_ptr<SimFactory> factory_;
    ComponentLoader loader_;
    std::vector<std::shared_ptr<SimContainer>> containers_;
    std::vector<std::weak_ptr<SimHandlingProxy>> handlingProxies_;
    std::vector<std::weak_ptr<SimPlaceDataProxy>> placeDataProxies_;
};

}  // namespace kestwick::sim
