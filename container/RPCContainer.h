// The container the host creates for every tool magazine of this kind. The
// host drives it through ContainerObj; the component's workers reach it
// through ContainerServices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/ContainerServices.h"
#include "common/InstanceCounters.h"
#include "host/ContainerObj.h"

namespace kestwick::host {
class Container;
class ContainerConfiguration;
class HostTimer;
}  // namespace kestwick::host

namespace kestwick {

class RPCContainer : public host::ContainerObj,
                     public ContainerServices,
                     public std::enable_shared_from_this<RPCContainer> {
public:
    // Data format of a configuration node without "dataFormat".
    static constexpr const char* kDefaultDataFormat = "krn510a";

    // The first live container of a thread writes the version line. Create
    // it with std::make_shared: the workers it creates hold it.
    RPCContainer();

    int32_t ContainerObj_Init(const std::shared_ptr<host::Container>& container,
                              const std::shared_ptr<host::ContainerConfiguration>& configuration) override;
    void ContainerObj_Free() override;
    void ContainerObj_Notify(int32_t notifyCode, const host::HostObjectPtr& notifyObject) override;
    std::string ContainerObj_DataFormat() const override;

    std::shared_ptr<host::Container> MainContainerObj() const override { return mainContainerObj_; }
    void SetMainContainerObj(const std::shared_ptr<host::Container>& container) override {
        mainContainerObj_ = container;
    }

    int32_t FindFreePlaceNo() override;
    xmldom::Node GetToolDetails(const std::shared_ptr<host::PlaceAndToolStub>& stub) override;
    int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub, const xmldom::Node& toolXml) override;
    void R_DATA_H_SFkt21(const xmldom::Node& toolElement) override;

    // Monitoring values on the host are 32-bit hundredths.
    static int32_t ToHundredths(double value);

private:
    InstanceCount<Counted::RPCContainer> instanceCount;
    std::shared_ptr<host::Container> mainContainerObj_;
    std::shared_ptr<host::ContainerConfiguration> Configuration;
    std::string DataFormat;
    std::shared_ptr<host::HostTimer> tmrUnloadToFLR;
};

}  // namespace kestwick
