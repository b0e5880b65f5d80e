#include "container/RPCContainer.h"

#include "common/InstanceCounters.h"
#include "common/Numbers.h"
#include "common/SystemFunctions.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/modVersion.h"
#include "host/Container.h"
#include "base/Error.h"
#include "host/HostFactory.h"
#include "host/HostTimer.h"
#include "xmldom/XmlDom.h"

namespace kestwick {

namespace {
constexpr int16_t kStateInit = 0;
constexpr int16_t kStateReady = 2;
constexpr int32_t kUnloadTimerIntervalMs = 500;

// A host object the next step works on; nothing is failure 91, as a call
// on nothing would be, so that the step's handler reports it.
template <class Object>
Object& Required(const std::shared_ptr<Object>& object) {
    if (!object) ThrowError(err::kMissingObject);
    return *object;
}

// Runs one step of a release sequence; a failing step is skipped silently
// so that the next one still runs.
template <class Step>
void Attempt(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}
}  // namespace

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
        timer.SetName("tmrUnloadToFLR");
        timer.SetInterval(kUnloadTimerIntervalMs);
        timer.SetEnabled(true);

        hostContainer.SetState(kStateReady);
    } catch (...) {
        Attempt([] { ReportCurrentFailure(trace::kRPCContainer, 10, "RPCContainer.ContainerObj_Init: "); });
    }
    return 0;
}

void RPCContainer::ContainerObj_Free() {
    Attempt([] {
        if (Trace().IsOn(trace::kRPCContainer)) Trace().Write(trace::kRPCContainer, "RPCContainer: free");
    });
    Attempt([this] {
        if (tmrUnloadToFLR) tmrUnloadToFLR->Close();
    });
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

// Not served yet: the report comes with the transfers to the host computer.
void RPCContainer::R_DATA_H_SFkt21(const xmldom::Node&) {}

int32_t RPCContainer::ToHundredths(double value) { return kestwick::ToHundredths(value); }

}  // namespace kestwick
