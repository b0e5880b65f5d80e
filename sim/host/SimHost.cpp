/*
 * Ties the parts of the host together: one factory supplies the fault switches to the containers,
 * proxies and views made here, and the loader works with the same factory. Containers are owned,
 * while proxies are only remembered weakly, so that the destructor can drop their handlers before
 * the factory goes.
 */
#include "sim/host/SimHost.h"

#include <utility>
#include <vector>

#include <kestwick/host/HostFactory.h>

namespace kestwick::sim {

namespace {
template <class Proxy>
void Remember(std::vector<std::weak_ptr<Proxy>>& proxies, const std::shared_ptr<Proxy>& proxy) {
    // Clearing out dead entries on each addition keeps the list from growing with proxies long
    // gone.
    std::erase_if(proxies, [](const std::weak_ptr<Proxy>& weak) { return weak.expired(); });
    proxies.push_back(proxy);
}

template <class Proxy>
void DropHandlers(const std::vector<std::weak_ptr<Proxy>>& proxies) {
    for (const auto& weak : proxies) {
        // The locked pointer keeps the proxy alive during the call, even if the handler held the
        // last other reference to it.
        if (auto proxy = weak.lock()) proxy->DropHandler();
    }
}
}  // namespace

// loader_ takes factory_, so factory_ has to stay declared before it.
SimHost::SimHost(SimHostOptions options)
    : factory_(std::make_shared<SimFactory>(std::make_shared<EventLoop>(options.clock))),
      loader_(std::move(options.registrationFolder), factory_) {
    host::InstallHostFactory(factory_);
}

SimHost::~SimHost() {
    // Handlers go first, while the factory is still installed, because dropping one may destroy a
    // worker.
    DropHandlers(handlingProxies_);
    DropHandlers(placeDataProxies_);
    loader_.UninstallFactory();
    host::InstallHostFactory(nullptr);
}

std::shared_ptr<SimContainer> SimHost::CreateContainer(SimContainer::Setup setup) {
    // The host keeps its own reference, so a container lives at least as long as the host even if
    // the caller drops the result.
    return containers_.emplace_back(std::make_shared<SimContainer>(std::move(setup), factory_->Faults()));
}

std::shared_ptr<host::ContainerObj> SimHost::CreateObject(const std::string& className) {
    return loader_.Create(className);
}

std::shared_ptr<SimHandlingProxy> SimHost::NewHandlingProxy() {
    auto proxy = std::make_shared<SimHandlingProxy>(factory_->Faults());
    Remember(handlingProxies_, proxy);
    return proxy;
}

std::shared_ptr<SimPlaceDataProxy> SimHost::NewPlaceDataProxy() {
    auto proxy = std::make_shared<SimPlaceDataProxy>(factory_->Faults());
    Remember(placeDataProxies_, proxy);
    return proxy;
}

std::shared_ptr<SimSelectionView> SimHost::NewSelectionView() const {
    // Not remembered, unlike the proxies: the destructor has no handler to drop here.
    return std::make_shared<SimSelectionView>(factory_->Faults());
}

std::shared_ptr<SimToolSelection> SimHost::NewToolSelection() const {
    return std::make_shared<SimToolSelection>(factory_->Faults());
}

std::shared_ptr<SimContainerConfiguration> SimHost::NewConfiguration() const {
    return std::make_shared<SimContainerConfiguration>();
}

}  // namespace kestwick::sim
