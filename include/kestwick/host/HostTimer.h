// A timer of the host: raises OnTimer every Interval milliseconds while
// Enabled, on the host's thread, never after Close.
#pragma once

#include <cstdint>
#include <string>

#include <kestwick/base/Event.h>
#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::host {

class KESTWICK_API HostTimer : public HostObject {
public:
    Event<> OnTimer;

    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& value) = 0;
    virtual int32_t Interval() const = 0;
    virtual void SetInterval(int32_t milliseconds) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual void Close() = 0;
};

}  // namespace kestwick::host
