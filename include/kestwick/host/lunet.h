// The data-link control through which the component reaches the host
// computer's RPC items. The component creates instances, sets and reads
// properties; a failing assignment or read throws kestwick::Error.
#pragma once

#include <cstdint>
#include <string>

#include <kestwick/base/Event.h>
#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::host {

// Dispatch identifiers of the control's properties.
enum class LunetProperty : int32_t { ServiceTopic = 3, Item = 4, LastError = 10, Action = 17, Value = 18 };

// Action codes.
inline constexpr int32_t kLunetLinkAdvise = 2;  // keep Value current with the item
inline constexpr int32_t kLunetTerminate = 7;   // end any earlier link
inline constexpr int32_t kLunetRequest = 11;    // fetch the item's data into Value
inline constexpr int32_t kLunetPoke = 19;       // deliver Value to the item

class KESTWICK_API lunet : public HostObject {
public:
    // Raised by the control; the component's handler adds 1 to Flag.
    Event<int16_t&> DdeNotify;

    virtual std::string ServiceTopic() const = 0;
    virtual void SetServiceTopic(const std::string& value) = 0;
    virtual std::string Item() const = 0;
    virtual void SetItem(const std::string& value) = 0;
    virtual int32_t Action() const = 0;
    virtual void SetAction(int32_t value) = 0;
    virtual std::string Value() const = 0;
    virtual void SetValue(const std::string& value) = 0;
    virtual int32_t LastError() const = 0;
};

}  // namespace kestwick::host
