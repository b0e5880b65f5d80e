// The operator's selection as the stand-in host shows it: plain objects
// whose public fields the test sets and the component reads through the
// host interfaces (each read going through the host's fault switches).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <kestwick/host/SelectionView.h>
#include "sim/host/Faults.h"

namespace kestwick::sim {

class SimToolSelection : public host::ToolSelection {
public:
    explicit SimToolSelection(std::shared_ptr<Faults> faults = std::make_shared<Faults>())
        : faults_(std::move(faults)) {}

    double SelectionTime() const override { return faults_->Read("ToolSelection.SelectionTime", selectionTime); }
    bool SelectToolId() const override { return faults_->Read("ToolSelection.SelectToolId", selectToolId); }
    std::string ToolId() const override { return faults_->Read("ToolSelection.ToolId", toolId); }
    bool SelectDuploNo() const override { return faults_->Read("ToolSelection.SelectDuploNo", selectDuploNo); }
    int32_t DuploNo() const override { return faults_->Read("ToolSelection.DuploNo", duploNo); }

    double selectionTime = 0;
    bool selectToolId = false;
    std::string toolId;
    bool selectDuploNo = false;
    int32_t duploNo = 0;

private:
    std::shared_ptr<Faults> faults_;
};

class SimSelectionView : public host::SelectionView {
public:
    explicit SimSelectionView(std::shared_ptr<Faults> faults = std::make_shared<Faults>())
        : faults_(std::move(faults)) {}

    std::string ViewId() const override { return faults_->Read("SelectionView.ViewId", viewId); }
    std::string ContextId() const override { return faults_->Read("SelectionView.ContextId", contextId); }
    std::shared_ptr<host::ToolSelection> Selection() const override {
        return faults_->Read("SelectionView.Selection", selection);
    }

    std::string viewId;
    std::string contextId;
    std::shared_ptr<SimToolSelection> selection;  // nothing while nothing is selected

private:
    std::shared_ptr<Faults> faults_;
};

}  // namespace kestwick::sim
