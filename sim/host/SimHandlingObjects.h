// The places, tool and options of a sim handling: plain objects whose
// public fields the test sets and the component reads through the host
// interfaces (each read going through the host's fault switches).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <kestwick/host/Container.h>
#include <kestwick/host/HandlingProxy.h>
#include "sim/host/Faults.h"

namespace kestwick::sim {

// One end of a handling, used for both the source and the target. A getter passes the field's
// present value to the fault switches, so a change the test makes between two reads shows in the
// second.
class SimHandlingPlace : public host::HandlingPlace {
public:
    // Without an argument the object gets switches of its own, and faults set on a host do not
    // reach it; pass the host's Faults to share them.
    explicit SimHandlingPlace(std::shared_ptr<Faults> faults = std::make_shared<Faults>())
        : faults_(std::move(faults)) {}

    std::shared_ptr<host::Container> Container() const override {
        return faults_->Read("HandlingPlace.Container", container);
    }
    int32_t PlaceNo() const override { return faults_->Read("HandlingPlace.PlaceNo", placeNo); }

    // Null until the test sets it, so a fresh place names no container. The shared pointer keeps
    // the container alive as long as this place refers to it.
    std::shared_ptr<host::Container> container;
    // The initial 0 lies outside the numbers a SimContainer accepts, which start at 1, so a test
    // must set it before the place can be used there.
    int32_t placeNo = 0;

private:
    std::shared_ptr<Faults> faults_;
};

// The tool being handled. The fields are independent of one another: nothing here checks that they
// fit together.
class SimHandlingTool : public host::HandlingTool {
public:
    explicit SimHandlingTool(std::shared_ptr<Faults> faults = std::make_shared<Faults>())
        : faults_(std::move(faults)) {}

    // The string names this read at the fault switches, so renaming it also means changing the
    // tests that use the name.
    std::string ToolId() const override { return faults_->Read("HandlingTool.ToolId", toolId); }
    int16_t DuploNo() const override { return faults_->Read("HandlingTool.DuploNo", duploNo); }
    std::string ToolText() const override { return faults_->Read("HandlingTool.ToolText", toolText); }
    bool ToolDataValid() const override { return faults_->Read("HandlingTool.ToolDataValid", toolDataValid); }
    int16_t TcDp1() const override { return faults_->Read("HandlingTool.TcDp1", tcDp1); }
    uint8_t TcTp3() const override { return faults_->Read("HandlingTool.TcTp3", tcTp3); }
    uint8_t TcTp4() const override { return faults_->Read("HandlingTool.TcTp4", tcTp4); }
    uint8_t TcTp5() const override { return faults_->Read("HandlingTool.TcTp5", tcTp5); }
    uint8_t TcTp6() const override { return faults_->Read("HandlingTool.TcTp6", tcTp6); }
    int16_t TcTp7() const override { return faults_->Read("HandlingTool.TcTp7", tcTp7); }

    std::string toolId;
    int16_t duploNo = 0;
    std::string toolText;
    // Only a flag for the reader: while it is false the getters below still return whatever their
    // fields hold.
    bool toolDataValid = false;
    int16_t tcDp1 = 0;
    // Eight bits wide, as are the next three, so assigning 256 would store 0; tcDp1 and tcTp7 are
    // 16 bits wide and signed.
    uint8_t tcTp3 = 0;
    uint8_t tcTp4 = 0;
    uint8_t tcTp5 = 0;
    uint8_t tcTp6 = 0;
    int16_t tcTp7 = 0;

private:
    std::shared_ptr<Faults> faults_;
};

// Switches for one handling; in a fresh object both flags are off.
class SimHandlingOptions : public host::HandlingOptions {
public:
    explicit SimHandlingOptions(std::shared_ptr<Faults> faults = std::make_shared<Faults>())
        : faults_(std::move(faults)) {}

    bool ChangeDuploNo() const override { return faults_->Read("HandlingOptions.ChangeDuploNo", changeDuploNo); }
    int16_t NewDuploNo() const override { return faults_->Read("HandlingOptions.NewDuploNo", newDuploNo); }
    bool CheckTargetPlace() const override {
        return faults_->Read("HandlingOptions.CheckTargetPlace", checkTargetPlace);
    }

    bool changeDuploNo = false;
    // Returned by NewDuploNo even while changeDuploNo is false, so a reader has to look at the
    // flag first.
    int16_t newDuploNo = 0;
    bool checkTargetPlace = false;

private:
    std::shared_ptr<Faults> faults_;
};

}  // namespace kestwick::sim
