// The host's view of the operator's selection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::host {

// Adding, removing or reordering virtual functions here changes the binary interface, so
// kKestwickInterfaceVersion must change with it.
class KESTWICK_API ToolSelection : public HostObject {
public:
    virtual double SelectionTime() const = 0;
    virtual bool SelectToolId() const = 0;
    virtual std::string ToolId() const = 0;
    virtual bool SelectDuploNo() const = 0;
    // Wider than the int16_t DuploNo of stubs and HandlingTool: compare as int32_t, since
    // narrowing would turn 65537 into 1.
    virtual int32_t DuploNo() const = 0;
};

class KESTWICK_API SelectionView : public HostObject {
public:
    virtual std::string ViewId() const = 0;
    virtual std::string ContextId() const = 0;
    // Nothing while nothing is selected.
    virtual std::shared_ptr<ToolSelection> Selection() const = 0;
};

}  // namespace kestwick::host
