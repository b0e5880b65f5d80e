// The floor the demo plays on: the stand-in host with its magazine and a
// loading station, the host computer (in-process, or flr-server through
// TCP) behind a watched link, all in a temporary folder removed at the end,
// and the component the host loads by its class name.
#pragma once

#include <memory>
#include <string>

#include <kestwick/host/ContainerObj.h>
#include "apps/kestwick-demo/LinkWatch.h"
#include "apps/kestwick-demo/Options.h"
#include "sim/flr/HostComputer.h"
#include "sim/host/SimHost.h"
#include "sim/support/TempFolder.h"

namespace kestwick::demo {

inline constexpr const char* kClassName = "Kestwick.RPCContainer";

class Scene {
public:
    explicit Scene(const Options& options);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Registers libkestwick.so, creates a container by class name and
    // initialises it with the magazine. Nothing when the host could not
    // create it.
    std::shared_ptr<host::ContainerObj> LoadComponent();
    // ContainerObj_Free, then the component is released and unregistered.
    void FreeComponent();

    sim::SimHost& Host() { return host_; }
    host::ContainerObj& Component() { return *component_; }
    const std::shared_ptr<sim::SimContainer>& Magazine() const { return magazine_; }
    const std::shared_ptr<sim::SimContainer>& Station() const { return station_; }
    LinkWatch& Link() const { return *watch_; }
    // The in-process host computer; nothing with --link.
    const sim::HostComputer* Computer() const { return computer_.get(); }
    // Where the host computer is: "in-process" or flr-server's address.
    const std::string& HostComputerName() const { return hostComputerName_; }
    const std::string& ComponentLibrary() const { return library_; }
    // The folder of the registration, the host computer's tools and the
    // exchanged files, removed with the scene.
    const std::string& Folder() const { return folder_.Path(); }

private:
    sim::TempFolder folder_;
    std::string library_;
    sim::SimHost host_;
    std::shared_ptr<LinkWatch> watch_ = std::make_shared<LinkWatch>();
    std::shared_ptr<sim::HostComputer> computer_;
    std::string hostComputerName_;
    std::shared_ptr<sim::SimContainer> magazine_;
    std::shared_ptr<sim::SimContainer> station_;
    std::shared_ptr<host::ContainerObj> component_;
    bool registered_ = false;
};

}  // namespace kestwick::demo
