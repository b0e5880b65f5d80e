// Base of every object that crosses the host boundary. The host hands
// objects over as HostObject references (a notification's object, a
// proxy's handler) and the receiver asks for the interface it needs with
// std::dynamic_pointer_cast.
#pragma once

#include <memory>

#include <kestwick/base/Export.h>

namespace kestwick::host {

class KESTWICK_API HostObject {
public:
    virtual ~HostObject() = default;

protected:
    HostObject() = default;
    HostObject(const HostObject&) = default;
    HostObject& operator=(const HostObject&) = default;
};

using HostObjectPtr = std::shared_ptr<HostObject>;

}  // namespace kestwick::host
