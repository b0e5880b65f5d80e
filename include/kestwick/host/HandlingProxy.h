// The host's handling proxy: one handling (a load into or an unload from a
// container) as seen by one container. The proxy raises the events of the
// handling and takes the component's acknowledgments and failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Event.h>
#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>
#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::host {

class Container;

class KESTWICK_API HandlingPlace : public HostObject {
public:
    virtual std::shared_ptr<host::Container> Container() const = 0;
    virtual int32_t PlaceNo() const = 0;
};

class KESTWICK_API HandlingTool : public HostObject {
public:
    virtual std::string ToolId() const = 0;
    virtual int16_t DuploNo() const = 0;
    virtual std::string ToolText() const = 0;
    virtual bool ToolDataValid() const = 0;
    virtual int16_t TcDp1() const = 0;
    virtual uint8_t TcTp3() const = 0;
    virtual uint8_t TcTp4() const = 0;
    virtual uint8_t TcTp5() const = 0;
    virtual uint8_t TcTp6() const = 0;
    virtual int16_t TcTp7() const = 0;
};

class KESTWICK_API HandlingOptions : public HostObject {
public:
    virtual bool ChangeDuploNo() const = 0;
    virtual int16_t NewDuploNo() const = 0;
    virtual bool CheckTargetPlace() const = 0;
};

// Failure codes of SetError.
inline constexpr int32_t kHandlingErrorFailed = 2;
inline constexpr int32_t kHandlingErrorNoPlace = 402;
inline constexpr int32_t kHandlingErrorNoTool = 403;

class KESTWICK_API HandlingProxy : public HostObject {
public:
    Event<> OnAssignePlaces;
    Event<> OnFreePlaces;
    Event<> OnPrepareLoad;
    Event<> OnPrepareUnload;
    Event<> OnSearchFreeTarget;
    Event<const xmldom::Node&> OnStartLoad;
    Event<> OnStartUnload;
    Event<> OnCommitUnload;

    // The proxy keeps the handler alive while it raises events to it.
    virtual void SetHandler(const HostObjectPtr& handler) = 0;

    virtual bool IsUnload() const = 0;
    virtual std::shared_ptr<HandlingPlace> Source() const = 0;
    virtual std::shared_ptr<HandlingPlace> Target() const = 0;
    virtual std::shared_ptr<HandlingTool> Tool() const = 0;
    virtual std::shared_ptr<HandlingOptions> Options() const = 0;

    virtual void SetError(int32_t code, const std::string& text) = 0;
    // The component passes no collection of places.
    virtual void PlacesAssigned() = 0;
    virtual void PlacesFreed() = 0;
    virtual void SetFreeTarget(const std::shared_ptr<host::Container>& container, int32_t placeNo) = 0;
    virtual void PrepareLoadDone() = 0;
    virtual void PrepareUnloadDone() = 0;
    virtual void SetLoadTarget(const std::shared_ptr<host::Container>& container, int32_t placeNo) = 0;
    virtual void StartLoadDone() = 0;
    virtual void UnloadStarted() = 0;
    virtual void StartUnloadDone(const xmldom::Node& toolData) = 0;
    virtual void CommitUnloadDone() = 0;
};

}  // namespace kestwick::host
