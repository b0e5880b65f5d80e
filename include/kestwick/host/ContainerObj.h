// The interface through which the host drives a container of this kind.
//
// Threads: a container is driven from the thread that created it, and only
// from there: its calls, the events of the proxies handed to it and the
// host timers it made all arrive on that thread. Each thread has its own
// factory, trace service and registry of tools. Containers on different
// threads share only their turns at the host computer: the exchanges of the
// whole process take turns at its items, under a lock that no call waits on
// for longer than a look (an exchange whose turn has not come simply polls
// again).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::host {

class Container;
class ContainerConfiguration;

// ContainerObj_Notify codes.
inline constexpr int32_t PROXY_COUNT = 1;
inline constexpr int32_t PLACE_DATA = 3;
inline constexpr int32_t HANDLING_PROXY = 4;
inline constexpr int32_t SELECTION_UPDATE = 6;

class KESTWICK_API ContainerObj : public HostObject {
public:
    [[nodiscard]] virtual int32_t ContainerObj_Init(const std::shared_ptr<Container>& container,
                                                    const std::shared_ptr<ContainerConfiguration>& configuration) = 0;
    virtual void ContainerObj_Free() = 0;
    virtual void ContainerObj_Notify(int32_t notifyCode, const HostObjectPtr& notifyObject) = 0;
    virtual std::string ContainerObj_DataFormat() const = 0;
};

}  // namespace kestwick::host
