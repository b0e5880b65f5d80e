// The container the host creates for every tool magazine of this kind. The
// host drives it through ContainerObj; the component's workers reach it
// through ContainerServices.
//
// Who keeps it alive: the host's reference and every worker it created (a
// worker keeps its container until the worker dies). ContainerObj_Free
// stops the container's timer and transfers but ends no worker; the
// container itself goes when the host's reference and the last worker are
// gone, that is when the host has handed every proxy an empty handler.
//
// A container is driven from the thread that created it: the host calls
// ContainerObj_*, raises its timer's and proxies' events and ends its
// workers there, as the trace service and the tool registry it uses belong
// to that thread. A ContainerObj_* call on another thread touches nothing of
// the container, its records or its host objects: it is ignored and
// reported through that thread's trace service, if the thread has a factory
// (the workers refuse their events likewise).
//
// A container whose ContainerObj_Init did not complete refuses handlings
// and selections, each with a report: it could never report what they
// bring.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <kestwick/base/Event.h>
#include <kestwick/host/ContainerObj.h>
#include "base/Steps.h"
#include "common/ContainerServices.h"
#include "common/HomeThread.h"
#include "common/InstanceCounters.h"
#include "common/LiveReservations.h"
#include "common/Trace.h"
#include "common/ViewRegistry.h"
#include "container/ToolDetailsIndex.h"

namespace kestwick::host {
class Container;
class ContainerConfiguration;
class HostTimer;
}  // namespace kestwick::host

namespace kestwick {

class ReportRun;
class ViewId;
class WzFromFLR;

class RPCContainer : public host::ContainerObj,
                     public ContainerServices,
                     public std::enable_shared_from_this<RPCContainer> {
public:
    // Data format of a configuration node without "dataFormat".
    static constexpr const char* kDefaultDataFormat = "krn510a";

    // The first live container of a thread writes the version line. Create
    // it with std::make_shared: the workers it creates hold it.
    RPCContainer();

    [[nodiscard]] int32_t ContainerObj_Init(
        const std::shared_ptr<host::Container>& container,
        const std::shared_ptr<host::ContainerConfiguration>& configuration) override;
    void ContainerObj_Free() override;
    void ContainerObj_Notify(int32_t notifyCode, const host::HostObjectPtr& notifyObject) override;
    std::string ContainerObj_DataFormat() const override;

    std::shared_ptr<host::Container> MainContainerObj() const override { return mainContainerObj_; }
    void SetMainContainerObj(const std::shared_ptr<host::Container>& container) override {
        mainContainerObj_ = container;
    }

    bool Initialised() const override { return initialised_; }
    ViewIdRegistry& ViewIds() override { return viewIds_; }
    LiveReservations& Reservations() override { return liveReservations_; }

    int32_t FindFreePlaceNo() override;
    xmldom::Node GetToolDetails(const std::shared_ptr<host::PlaceAndToolStub>& stub) override;
    [[nodiscard]] int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                                   const xmldom::Node& toolXml) override;
    [[nodiscard]] int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                                   const ToolDocumentValues& toolValues) override;
    void R_DATA_H_SFkt21(const xmldom::Node& toolElement) override;

    // Monitoring values on the host are 32-bit hundredths.
    static int32_t ToHundredths(double value);

private:
    // The host container's State: 0 while Init runs, 1 while a transfer with
    // the host computer runs, 2 otherwise.
    static constexpr int16_t kStateInit = 0;
    static constexpr int16_t kStateTransfer = 1;
    static constexpr int16_t kStateReady = 2;

    // Whether the host calls on the container's own thread; a call on
    // another is reported under code, naming the operation, and must touch
    // nothing.
    bool OnHomeThread(int32_t code, const char* operation) const noexcept;
    // The operator's selection: fetches a newly selected tool.
    void SelectionUpdate(const host::HostObjectPtr& notifyObject);
    // A new worker for a proxy the host handed over. A worker that the proxy
    // did not take (its SetHandler failed) stays connected to the proxy's
    // events and is kept here until ContainerObj_Free.
    template <class Worker, class Proxy>
    void Serve(const char* codeName, const host::HostObjectPtr& notifyObject);

    // Handlers of the transfers with the host computer.
    void WzFromFLR_Obj_Notify(int32_t& ERROR, xmldom::Document& xml_WzData);
    void tmrUnloadToFLR_OnTimer();
    void WzToFLR_Obj_Notify(ReportRun& run, int32_t& ERROR);
    void WzToFLR_SFkt21_Obj_Notify(ReportRun& run, int32_t& ERROR);

    // State 1 while a request or a report of this container runs, 2 when
    // none does. Throws when the host's State cannot be written.
    void SetTransferState();
    // The shared start of both kinds of report: a new report, kept until
    // its Notify reaches handler.
    std::shared_ptr<ReportRun> NewReport(void (RPCContainer::*handler)(ReportRun&, int32_t&));
    // Initialises the report and pokes the tool's data. False when the start
    // failed (a refused poke is reported under failureCode); the caller ends
    // the report then.
    bool StartReport(ReportRun& run, const xmldom::Node& toolXml, int16_t functionNo, host::PlaceAndToolStub& stub,
                     int32_t failureCode, const char* failureText);
    // StartReport for a marked record. The timer tries a record whose report
    // cannot start at every tick; its failure is reported once, and again
    // only when it fails otherwise.
    bool StartUnloadReport(ReportRun& run, const std::shared_ptr<ViewId>& record);

    // Frees a link object and releases it with its event connection; a
    // failing Free is skipped. The member is cleared first and the object
    // kept until its Free returns: a host that reacts inside the data-link
    // calls of Free may free the container again, or start a new transfer
    // there, which this release must leave alone.
    template <class Link>
    static void FreeAndRelease(std::shared_ptr<Link>& link, Connection& connection) noexcept {
        const std::shared_ptr<Link> released = std::exchange(link, nullptr);
        Connection ended = std::move(connection);
        Attempt([&] {
            if (released) released->Free();
        });
        ended.Disconnect();
    }

    // The steps that end a transfer whose start failed (or, for the unload
    // report, that ended); each is attempted on its own, and only a State
    // that cannot be written is reported.
    void EndToolDataRequest(const std::shared_ptr<WzFromFLR>& request);
    void EndUnloadReport();
    void EndSFkt21Report(const ReportRun& run);
    // Takes a running function-21 report out of the container's keeping;
    // nothing when it is not kept (any more).
    std::shared_ptr<ReportRun> TakeSFkt21Report(const ReportRun& run);
    // SetTransferState at the end of a transfer, where a failure has no
    // caller to go to: it is reported with the operation's code, and the
    // State is written again on the next unload tick, so that a container
    // is never left busy. Nothing to write once the container was freed.
    void SettleTransferState(int32_t code, const char* operation) noexcept;

    // Members without a trailing underscore (Configuration, DataFormat,
    // tmrUnloadToFLR, SelectionKey, ..., WzToFLR_SFkt21_Obj) are the system's
    // own names and keep its spelling; the others are the project's.
    InstanceCount<Counted::RPCContainer> instanceCount_;
    HomeThread homeThread_;
    // ContainerObj_Init ran to its end.
    bool initialised_ = false;
    std::shared_ptr<host::Container> mainContainerObj_;
    std::shared_ptr<host::ContainerConfiguration> Configuration;
    std::string DataFormat;
    std::shared_ptr<host::HostTimer> tmrUnloadToFLR;
    Connection unloadTimerConnection_;

    ViewIdRegistry viewIds_;
    ToolDetailsIndex toolDetailsIndex_;
    LiveReservations liveReservations_;

    std::string SelectionKey;
    // The selection key of the running request: its tool's record is named
    // after it, whatever selection came since.
    std::string requestedSelectionKey_;
    double LastSelectionTime = 0;
    std::shared_ptr<ViewId> UnloadViewId;
    // Where the unload timer's walk over the registry begins: 1, or the
    // position after a record whose report could not start, so that such a
    // record holds back no other.
    int16_t unloadWalkStart_ = 1;
    // The failure reports of the last failed start of each marked record
    // whose report could not start since; forgotten when the record ends.
    std::vector<std::pair<std::weak_ptr<ViewId>, std::vector<WrittenReport>>> unloadFailures_;
    // The State could not be written at the end of a transfer: the next
    // unload tick writes it.
    bool transferStateOwed_ = false;

    std::shared_ptr<WzFromFLR> WzFromFLR_Obj;
    Connection wzFromFLRConnection_;
    // The running unload report (one at a time) and the running reports of
    // tools that left the magazine (any number).
    std::shared_ptr<ReportRun> WzToFLR_Obj;
    std::vector<std::shared_ptr<ReportRun>> sfkt21Reports_;

    std::vector<std::shared_ptr<host::HostObject>> unheldWorkers_;
};

}  // namespace kestwick
