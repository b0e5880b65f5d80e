// The worker that serves one place-data proxy of the host: it reads, locks,
// restores and rewrites the data of the tool in the proxy's place, keeping
// the tool's stored XML and the host's stub in step.
//
// Who keeps whom alive: the proxy keeps the worker through the handler it was
// given; the worker keeps the proxy, and its container until Free or its
// death; the container keeps no reference to the worker. A host ends a
// worker by handing the proxy an empty handler, which also lets go of the
// container. The proxy's commands come on the thread that created the
// container: a command on another thread touches nothing of the container,
// its records or its host objects; it is answered 99 and reported through
// that thread's trace service, if the thread has a factory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <kestwick/base/Event.h>
#include <kestwick/host/HostObject.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/HomeThread.h"
#include "common/InstanceCounters.h"
#include "placedata/StoredEdges.h"
#include "placedata/ToolPaths.h"

namespace kestwick::host {
class PlaceDataProxy;
}

namespace kestwick {

class ContainerServices;

class RPCPlaceDataWorker : public host::HostObject, public std::enable_shared_from_this<RPCPlaceDataWorker> {
public:
    // Takes the container, starts serving the proxy's commands and hands
    // itself to the proxy as its handler. Failures are traced, not thrown;
    // false when the proxy did not take the worker.
    bool Init(const std::shared_ptr<ContainerServices>& container, const std::shared_ptr<host::PlaceDataProxy>& proxy);
    // Drops the container; the proxy stays.
    void Free();

    const std::shared_ptr<ContainerServices>& pRPCContainer() const { return pRPCContainer_; }
    void SetpRPCContainer(std::shared_ptr<ContainerServices> container) { pRPCContainer_ = std::move(container); }

    // Runs one command to its end and answers it through CommandResult;
    // codes that are no command are ignored.
    void pPlaceData_OnNewCommand(int32_t NewCommand);

private:
    void ReadData(host::PlaceDataProxy& proxy, const xmldom::Node& stored);
    void LockTool(host::PlaceDataProxy& proxy, const xmldom::Node& stored);
    void RestoreLifetime(host::PlaceDataProxy& proxy, const xmldom::Node& stored);
    void WriteData(host::PlaceDataProxy& proxy, const xmldom::Node& stored);
    // Copies the values the host edited (those with an OldValue) into the
    // stored XML; 0 on success, otherwise the failure's report number.
    // Reads them from the document unless given what was read from it.
    [[nodiscard]] int32_t SetChangedPlaceData(const xmldom::Node& toolData,
                                              std::optional<std::vector<EditedValue>> editedValues);

    ContainerServices& Container() const;

    // pRPCContainer and pPlaceData are the system's own names and keep its
    // spelling; the others are the project's.
    InstanceCount<Counted::RPCPlaceDataWorker> instanceCount_;
    HomeThread homeThread_;
    std::shared_ptr<ContainerServices> pRPCContainer_;
    std::shared_ptr<host::PlaceDataProxy> pPlaceData;
    Connection pPlaceDataConnection_;
    // The stored edges of the last write-back, for the next one while they
    // still hold: a host writes the values of one tool again and again.
    std::optional<StoredEdges> storedEdges_;
};

}  // namespace kestwick
