// The host's container object that an RPCContainer represents, its node
// and its configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::xmldom {
class Node;
}

namespace kestwick::host {

class PlaceAndToolStub;

class KESTWICK_API ContainerNode : public HostObject {
public:
    virtual std::string NodeId() const = 0;
};

// Only held by the component, never read.
class KESTWICK_API ContainerConfiguration : public HostObject {};

class KESTWICK_API Container : public HostObject {
public:
    virtual std::string ContainerId() const = 0;
    virtual std::shared_ptr<ContainerNode> Node() const = 0;
    virtual int16_t MagazineNo() const = 0;

    virtual int16_t State() const = 0;
    virtual void SetState(int16_t value) = 0;
    virtual bool Active() const = 0;
    virtual void SetActive(bool value) = 0;

    // The container's configuration node; nothing when it has none.
    virtual xmldom::Node ConfigNode() const = 0;
    virtual int16_t ProxyCount() = 0;

    // The stub in a place; nothing for a free place.
    virtual std::shared_ptr<PlaceAndToolStub> Place(int32_t placeNo) = 0;
    // Puts a stub into a place; 0 on success.
    [[nodiscard]] virtual int32_t SetPlace(const std::shared_ptr<PlaceAndToolStub>& stub, int32_t placeNo) = 0;
    // Removes a stub from the container; 0 on success.
    [[nodiscard]] virtual int32_t DeletePlace(const std::shared_ptr<PlaceAndToolStub>& stub) = 0;
};

}  // namespace kestwick::host
