// The container the host creates for every tool magazine of this kind. The
// host drives it through ContainerObj; the component's workers reach it
// through ContainerServices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/ContainerServices.h"
#include "common/ModGlobal.h"
#include "host/ContainerObj.h"

namespace kestwick::host {
class Container;
class ContainerConfiguration;
class HostTimer;
}  // namespace kestwick::host

namespace kestwick {

class RPCContainer : public host::ContainerObj, public ContainerServices {
public:
    // Data format of a configuration node without "dataFormat".
    static constexpr const char* DefaultDataFormat = "krn510a";

    // The first live container of a thread writes the version line.
    RPCContainer();

    int32_t ContainerObj_Init(const std::shared_ptr<host::Container>& container,
                              const std::shared_ptr<host::ContainerConfiguration>& configuration) override;
    void ContainerObj_Free() override;
    void ContainerObj_Notify(int32_t notifyCode, const host::HostObjectPtr& notifyObject) override;
    std::string ContainerObj_DataFormat() const override;

    std::shared_ptr<host::Container> MainContainerObj() const override { return mainContainerObj; }
    void SetMainContainerObj(const std::shared_ptr<host::Container>& container) override {
        mainContainerObj = container;
    }

    // Monitoring values on the host are 32-bit hundredths.
    static int32_t ToHundredths(double value);

private:
    InstanceCount<Counted::RPCContainer> instanceCount;
    std::shared_ptr<host::Container> mainContainerObj;
    std::shared_ptr<host::ContainerConfiguration> Configuration;
    std::string DataFormat;
    std::shared_ptr<host::HostTimer> tmrUnloadToFLR;
};

}  // namespace kestwick
