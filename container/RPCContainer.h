// The container the host creates for every tool magazine of this kind. The
// host drives it through ContainerObj; the component's workers reach it
// through ContainerServices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Event.h"
#include "base/Steps.h"
#include "common/ContainerServices.h"
#include "common/InstanceCounters.h"
#include "host/ContainerObj.h"

namespace kestwick::host {
class Container;
class ContainerConfiguration;
class HostTimer;
}  // namespace kestwick::host

namespace kestwick {

class ViewId;
class WzFromFLR;
class WzToFLR;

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
    // The host container's State: 0 while Init runs, 1 while a transfer with
    // the host computer runs, 2 otherwise.
    static constexpr int16_t kStateInit = 0;
    static constexpr int16_t kStateTransfer = 1;
    static constexpr int16_t kStateReady = 2;

    // The operator's selection: fetches a newly selected tool.
    void SelectionUpdate(const host::HostObjectPtr& notifyObject);

    // Handlers of the transfers with the host computer.
    void WzFromFLR_Obj_Notify(int32_t& ERROR, xmldom::Document& xml_WzData);
    void tmrUnloadToFLR_OnTimer();
    void WzToFLR_Obj_Notify(int32_t& ERROR);
    void WzToFLR_SFkt21_Obj_Notify(int32_t& ERROR);

    // Frees a link object and releases it with its event connection; a
    // failing Free is skipped.
    template <class Link>
    static void FreeAndRelease(std::shared_ptr<Link>& link, Connection& connection) noexcept {
        Attempt([&] {
            if (link) link->Free();
        });
        link.reset();
        connection.Disconnect();
    }

    // The steps that end a transfer, also when its start failed; each is
    // attempted on its own.
    void EndToolDataRequest(const std::shared_ptr<WzFromFLR>& request);
    void EndUnloadReport();
    void EndSFkt21Report(const std::shared_ptr<WzToFLR>& report);
    // Sets State 2 at the end of a transfer. A failing write is reported
    // with the operation's code and tried again on the next unload tick
    // with no transfer running, so that the container is not left busy.
    void SetStateReady(int32_t code, const char* operation) noexcept;

    InstanceCount<Counted::RPCContainer> instanceCount_;
    std::shared_ptr<host::Container> mainContainerObj_;
    std::shared_ptr<host::ContainerConfiguration> Configuration;
    std::string DataFormat;
    std::shared_ptr<host::HostTimer> tmrUnloadToFLR;
    Connection unloadTimerConnection_;

    std::string SelectionKey;
    double LastSelectionTime = 0;
    std::shared_ptr<ViewId> UnloadViewId;
    // Where the unload timer's walk over the registry begins: 1, or the
    // position after a record whose report could not start, so that such a
    // record holds back no other.
    int16_t unloadWalkStart_ = 1;
    // A State 2 that could not be written yet.
    bool stateReadyOwed_ = false;

    std::shared_ptr<WzFromFLR> WzFromFLR_Obj;
    Connection wzFromFLRConnection_;
    std::shared_ptr<WzToFLR> WzToFLR_Obj;
    Connection wzToFLRConnection_;
    std::shared_ptr<WzToFLR> WzToFLR_SFkt21_Obj;
    Connection wzToFLRSFkt21Connection_;
};

}  // namespace kestwick
