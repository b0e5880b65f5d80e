// What the workers and exchange objects may ask of the container that
// created them. Implemented by RPCContainer; the host never sees it.
#pragma once

#include <memory>

namespace kestwick::host {
class Container;
}

namespace kestwick {

class ContainerServices {
public:
    virtual ~ContainerServices() = default;

    // The host container, nothing before Init and after Free.
    virtual std::shared_ptr<host::Container> MainContainerObj() const = 0;
    virtual void SetMainContainerObj(const std::shared_ptr<host::Container>& container) = 0;
};

}  // namespace kestwick
