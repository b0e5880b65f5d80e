// The handling proxy of the stand-in host: the test sets the handling
// (public fields), raises its eight events, and reads every answer the
// component gave (acknowledgments and SetError) from Calls(), in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/HandlingProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/Faults.h"
#include "sim/host/HandlerSlot.h"
#include "sim/host/SimHandlingObjects.h"

namespace kestwick::sim {

// One answer of the component. name is the proxy operation ("SetError",
// "PlacesAssigned", "SetLoadTarget", ...); the other fields hold its
// arguments where it has them.
struct ProxyCall {
    std::string name{};
    int32_t code = 0;                              // SetError
    std::string text{};                            // SetError
    std::shared_ptr<host::Container> container{};  // SetFreeTarget, SetLoadTarget
    int32_t placeNo = 0;                           // SetFreeTarget, SetLoadTarget
    xmldom::Node toolData{};                       // StartUnloadDone
};

class SimHandlingProxy : public host::HandlingProxy {
public:
    // Source, target, tool and options start as fresh objects on the same faults.
    explicit SimHandlingProxy(std::shared_ptr<Faults> faults = std::make_shared<Faults>());

    void SetHandler(const host::HostObjectPtr& handler) override;
    bool IsUnload() const override { return faults_->Read("HandlingProxy.IsUnload", isUnload); }
    std::shared_ptr<host::HandlingPlace> Source() const override {
        return faults_->Read("HandlingProxy.Source", source);
    }
    std::shared_ptr<host::HandlingPlace> Target() const override {
        return faults_->Read("HandlingProxy.Target", target);
    }
    std::shared_ptr<host::HandlingTool> Tool() const override { return faults_->Read("HandlingProxy.Tool", tool); }
    std::shared_ptr<host::HandlingOptions> Options() const override {
        return faults_->Read("HandlingProxy.Options", options);
    }

    void SetError(int32_t code, const std::string& text) override;
    void PlacesAssigned() override;
    void PlacesFreed() override;
    void SetFreeTarget(const std::shared_ptr<host::Container>& container, int32_t placeNo) override;
    void PrepareLoadDone() override;
    void PrepareUnloadDone() override;
    void SetLoadTarget(const std::shared_ptr<host::Container>& container, int32_t placeNo) override;
    void StartLoadDone() override;
    void UnloadStarted() override;
    void StartUnloadDone(const xmldom::Node& toolData) override;
    void CommitUnloadDone() override;

    // The handling as the component reads it.
    bool isUnload = false;
    std::shared_ptr<SimHandlingPlace> source;
    std::shared_ptr<SimHandlingPlace> target;
    std::shared_ptr<SimHandlingTool> tool;
    std::shared_ptr<SimHandlingOptions> options;

    // The events, each raised with the handler held.
    void RaiseAssignePlaces() const { handler_.Raise(OnAssignePlaces); }
    void RaiseFreePlaces() const { handler_.Raise(OnFreePlaces); }
    void RaisePrepareLoad() const { handler_.Raise(OnPrepareLoad); }
    void RaisePrepareUnload() const { handler_.Raise(OnPrepareUnload); }
    void RaiseSearchFreeTarget() const { handler_.Raise(OnSearchFreeTarget); }
    void RaiseStartLoad(const xmldom::Node& toolData) const { handler_.Raise(OnStartLoad, toolData); }
    void RaiseStartUnload() const { handler_.Raise(OnStartUnload); }
    void RaiseCommitUnload() const { handler_.Raise(OnCommitUnload); }

    // The handler given to SetHandler; dropping it ends the handling for the
    // component (its worker dies unless something else holds it).
    const host::HostObjectPtr& Handler() const { return handler_.Get(); }
    void DropHandler() { handler_.Drop(); }

    const std::vector<ProxyCall>& Calls() const { return calls_; }
    // Just the names of Calls(), for comparing sequences.
    std::vector<std::string> CallNames() const;
    void ClearCalls() { calls_.clear(); }

private:
    void Record(std::string_view point, ProxyCall call);

    std::shared_ptr<Faults> faults_;
    HandlerSlot handler_;
    std::vector<ProxyCall> calls_;
};

}  // namespace kestwick::sim
