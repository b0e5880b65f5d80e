#include "container/RPCContainer.h"

#include <utility>

#include <kestwick/base/Error.h>
#include <kestwick/host/Container.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/HostTimer.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Steps.h"
#include "common/InstanceCounters.h"
#include "common/Numbers.h"
#include "common/SystemFunctions.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/modVersion.h"
#include "container/ReportRun.h"
#include "hostlink/WzFromFLR.h"
#include "hostlink/WzToFLR.h"

namespace kestwick {

namespace {
constexpr int32_t kUnloadTimerIntervalMs = 500;
}  // namespace

bool RPCContainer::OnHomeThread(int32_t code, const char* operation) const noexcept {
    if (homeThread_.IsCurrent()) return true;
    // Reported through this thread's own trace service, where it has one.
    Attempt([operation, code] {
        (void)ReportFailure(trace::kRPCContainer, code,
                            std::string("RPCContainer.") + operation + ": Aufruf aus fremdem Thread ignoriert");
    });
    return false;
}

RPCContainer::RPCContainer() {
    if (InstanceCounter(Counted::RPCContainer) != 1) return;
    // Nothing can report a failure of the version line itself; the
    // container works without it.
    Attempt([] {
        Trace().Write(trace::kVersionLine, getVersionForLog("Dorvel " + GetExternVersion(), ComponentName(), ""));
    });
}

int32_t RPCContainer::ContainerObj_Init(const std::shared_ptr<host::Container>& container,
                                        const std::shared_ptr<host::ContainerConfiguration>& configuration) {
    if (!OnHomeThread(15, "ContainerObj_Init")) return 0;
    initialised_ = false;
    try {
        if (Trace().IsOn(trace::kRPCContainer)) {
            const std::string nodeId = Required(Required(container).Node()).NodeId();
            const std::string containerId = container->ContainerId();
            Trace().Write(trace::kRPCContainer, "RPCContainer: Init Instanz: (" +
                                                    std::to_string(InstanceCounter(Counted::RPCContainer)) +
                                                    ") <- NodeId (" + nodeId + "), ContainerId (" + containerId + ")");
        }
        SetMainContainerObj(container);
        Configuration = configuration;
        const std::shared_ptr<host::Container> mainContainer = MainContainerObj();
        host::Container& hostContainer = Required(mainContainer);
        hostContainer.SetState(kStateInit);
        hostContainer.SetActive(true);

        const xmldom::Element configNode = hostContainer.ConfigNode().asElement();
        const auto format = configNode ? configNode.getAttribute("dataFormat") : std::nullopt;
        DataFormat = format.value_or(kDefaultDataFormat);

        tmrUnloadToFLR = host::CurrentHostFactory().CreateHostTimer();
        host::HostTimer& timer = Required(tmrUnloadToFLR);
        unloadTimerConnection_ = timer.OnTimer.Connect(shared_from_this(), &RPCContainer::tmrUnloadToFLR_OnTimer);
        timer.SetName("tmrUnloadToFLR");
        timer.SetInterval(kUnloadTimerIntervalMs);
        timer.SetEnabled(true);

        hostContainer.SetState(kStateReady);
        initialised_ = true;
    } catch (...) {
        // Init gives 0 whatever happens: the report is all the host learns.
        (void)ReportCurrentFailure(trace::kRPCContainer, 10, "RPCContainer.ContainerObj_Init: ");
    }
    return 0;
}

void RPCContainer::ContainerObj_Free() {
    if (!OnHomeThread(16, "ContainerObj_Free")) return;
    Attempt([] {
        if (Trace().IsOn(trace::kRPCContainer)) Trace().Write(trace::kRPCContainer, "RPCContainer: free");
    });
    // The link objects go before the timer, so that no tick starts a report
    // while they are released.
    FreeAndRelease(WzFromFLR_Obj, wzFromFLRConnection_);
    if (WzToFLR_Obj) WzToFLR_Obj->Free();
    WzToFLR_Obj.reset();
    UnloadViewId.reset();
    for (const std::shared_ptr<ReportRun>& report : std::exchange(sfkt21Reports_, {})) report->Free();
    // Workers the proxies never took end with the container's work.
    unheldWorkers_.clear();
    Attempt([this] {
        if (tmrUnloadToFLR) tmrUnloadToFLR->Close();
    });
    unloadTimerConnection_.Disconnect();
    tmrUnloadToFLR.reset();
    Configuration.reset();
    mainContainerObj_.reset();
    LogInstanceCounter();
}

std::string RPCContainer::ContainerObj_DataFormat() const {
    // The copy is the only thing that can fail here, and the host must not
    // see that.
    try {
        return DataFormat;
    } catch (...) {
        return {};
    }
}

int32_t RPCContainer::ToHundredths(double value) { return kestwick::ToHundredths(value); }

}  // namespace kestwick
