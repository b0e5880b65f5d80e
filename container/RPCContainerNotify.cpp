// The dispatch of the host's notifications: the count query, a new worker
// for every proxy the host hands over, and the operator's selection.
#include <string>

#include "base/Error.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "host/Container.h"
#include "host/HandlingProxy.h"
#include "host/PlaceDataProxy.h"
#include "placedata/RPCPlaceDataWorker.h"

namespace kestwick {

namespace {

std::string NotifyLine(const char* codeName) {
    return std::string("RPCContainer: ContainerObj_Notify  : ContainerNotifyCode.") + codeName;
}

void NotifyProxyCount(const std::shared_ptr<host::Container>& mainContainer) {
    if (!mainContainer) ThrowError(err::kMissingObject);
    TraceIfOn(trace::kRPCContainer,
              [&] { return NotifyLine("PROXY_COUNT") + " <- " + std::to_string(mainContainer->ProxyCount()); });
    // The host is asked once more; what it expects beyond the question is
    // not known, and the container answers nothing.
    mainContainer->ProxyCount();
}

// A new worker for the proxy. The worker holds the container, the proxy
// holds the worker: the container drops its reference here.
template <class Worker, class Proxy>
void Serve(RPCContainer& container, const char* codeName, const host::HostObjectPtr& notifyObject) {
    TraceIfOn(trace::kRPCContainer, [codeName] { return NotifyLine(codeName); });
    const auto proxy = std::dynamic_pointer_cast<Proxy>(notifyObject);
    if (!proxy) ThrowError(notifyObject ? err::kTypeMismatch : err::kMissingObject);
    const auto worker = std::make_shared<Worker>();
    worker->Init(container.shared_from_this(), proxy);
}

}  // namespace

void RPCContainer::ContainerObj_Notify(int32_t notifyCode, const host::HostObjectPtr& notifyObject) {
    try {
        switch (notifyCode) {
            case host::PROXY_COUNT:
                return NotifyProxyCount(MainContainerObj());
            case host::PLACE_DATA:
                return Serve<RPCPlaceDataWorker, host::PlaceDataProxy>(*this, "PLACE_DATA", notifyObject);
            case host::HANDLING_PROXY:
                return Serve<RPCHandlingWorker, host::HandlingProxy>(*this, "HANDLING_PROXY", notifyObject);
            case host::SELECTION_UPDATE:
                return SelectionUpdate(notifyObject);
            default:
                return;  // Other codes are no notifications of this container.
        }
    } catch (...) {
        ReportCurrentFailure(trace::kRPCContainer, 20, "RPCContainer.ContainerObj_Notify: ");
    }
}

}  // namespace kestwick
