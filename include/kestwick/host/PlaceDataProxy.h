// The host's place-data proxy: commands on the data of the tool in one
// place (read, lock, restore lifetime, write back).
#pragma once

#include <cstdint>
#include <memory>

#include <kestwick/base/Event.h>
#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>
#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::host {

class PlaceAndToolStub;

// Commands of OnNewCommand and their completion codes.
inline constexpr int32_t PROXY_READ_DATA = 11;
inline constexpr int32_t PROXY_LOCK_TOOL = 12;
inline constexpr int32_t PROXY_RESTORE_LIFETIME = 13;
inline constexpr int32_t PROXY_WRITE_DATA = 14;
inline constexpr int32_t kCommandFailed = 99;

class KESTWICK_API PlaceDataProxy : public HostObject {
public:
    Event<int32_t> OnNewCommand;

    virtual void SetHandler(const HostObjectPtr& handler) = 0;
    // The stub of the place the command concerns.
    virtual std::shared_ptr<PlaceAndToolStub> ToolStub() const = 0;
    virtual int32_t CommandResult() const = 0;
    virtual void SetCommandResult(int32_t value) = 0;
    virtual void SetToolData(const xmldom::Node& toolData) = 0;
    // The tool data the host hands back with a write command.
    virtual xmldom::Node ToolData() const = 0;
};

}  // namespace kestwick::host
