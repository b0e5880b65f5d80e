// The host's trace service, one per thread.
#pragma once

#include <cstdint>
#include <string>

#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::host {

class KESTWICK_API TraceService : public HostObject {
public:
    // Whether progress lines of a module are wanted.
    virtual bool IsOn(int32_t module) = 0;
    virtual void Write(int32_t module, const std::string& text) = 0;
    // Records a failure report and returns its report number.
    [[nodiscard]] virtual int32_t WriteError(int32_t module, int32_t code, const std::string& text) = 0;
};

}  // namespace kestwick::host
