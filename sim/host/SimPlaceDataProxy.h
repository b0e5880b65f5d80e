// The place-data proxy of the stand-in host: the test sets the stub and the
// tool data handed back, raises commands, and reads every CommandResult and
// SetToolData the component gave, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <kestwick/host/PlaceAndToolStub.h>
#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/Faults.h"
#include "sim/host/HandlerSlot.h"

namespace kestwick::sim {

class SimPlaceDataProxy : public host::PlaceDataProxy {
public:
    explicit SimPlaceDataProxy(std::shared_ptr<Faults> faults = std::make_shared<Faults>())
        : faults_(std::move(faults)) {}

    void SetHandler(const host::HostObjectPtr& handler) override;
    std::shared_ptr<host::PlaceAndToolStub> ToolStub() const override {
        return faults_->Read("PlaceDataProxy.ToolStub", toolStub);
    }
    int32_t CommandResult() const override;
    void SetCommandResult(int32_t value) override;
    void SetToolData(const xmldom::Node& given) override;
    xmldom::Node ToolData() const override { return faults_->Read("PlaceDataProxy.ToolData", toolData); }

    // The stub the commands concern, and the document a write command hands back.
    std::shared_ptr<host::PlaceAndToolStub> toolStub;
    xmldom::Node toolData;

    void RaiseNewCommand(int32_t command) const { handler_.Raise(OnNewCommand, command); }

    const host::HostObjectPtr& Handler() const { return handler_.Get(); }
    void DropHandler() { handler_.Drop(); }

    // Every value written to CommandResult, and every node given to SetToolData.
    const std::vector<int32_t>& CommandResults() const { return commandResults_; }
    const std::vector<xmldom::Node>& ToolDataGiven() const { return toolDataGiven_; }

private:
    std::shared_ptr<Faults> faults_;
    HandlerSlot handler_;
    std::vector<int32_t> commandResults_;
    std::vector<xmldom::Node> toolDataGiven_;
};

}  // namespace kestwick::sim
