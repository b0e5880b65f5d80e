// A place-and-tool stub of the stand-in host: the tool's properties and its
// cutting edges, every access going through the host's fault switches.
//
// PlaceNo is set by the SimContainer that puts the stub into a place; it is
// 0 for a stub never placed and keeps the last place's number after
// DeletePlace. IsEmptyPlace is true while the stub carries no tool, that is
// while its ToolId is empty. AddEdge with a number the stub already has adds
// no second edge: the edge with that number exists afterwards either way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/PlaceAndToolStub.h>
#include "sim/host/Faults.h"
#include "sim/host/SimPlaceToolEdge.h"

namespace kestwick::sim {

class SimContainer;

class SimPlaceAndToolStub : public host::PlaceAndToolStub {
public:
    explicit SimPlaceAndToolStub(std::shared_ptr<Faults> faults = std::make_shared<Faults>());

    int32_t PlaceNo() const override { return faults_->Read("Stub.PlaceNo", placeNo_); }
    bool IsEmptyPlace() const override;

    std::string ToolId() const override { return faults_->Read("Stub.ToolId", toolId_); }
    void SetToolId(const std::string& value) override;
    int16_t DuploNo() const override { return faults_->Read("Stub.DuploNo", duploNo_); }
    void SetDuploNo(int16_t value) override;
    std::string ToolText() const override { return faults_->Read("Stub.ToolText", toolText_); }
    void SetToolText(const std::string& value) override { faults_->Write("Stub.ToolText.put", toolText_, value); }
    bool ToolDataValid() const override { return faults_->Read("Stub.ToolDataValid", toolDataValid_); }
    void SetToolDataValid(bool value) override { faults_->Write("Stub.ToolDataValid.put", toolDataValid_, value); }

    int16_t TcDp1() const override { return faults_->Read("Stub.TcDp1", tcDp1_); }
    void SetTcDp1(int16_t value) override { faults_->Write("Stub.TcDp1.put", tcDp1_, value); }
    uint8_t TcTp3() const override { return faults_->Read("Stub.TcTp3", tcTp3_); }
    void SetTcTp3(uint8_t value) override { faults_->Write("Stub.TcTp3.put", tcTp3_, value); }
    uint8_t TcTp4() const override { return faults_->Read("Stub.TcTp4", tcTp4_); }
    void SetTcTp4(uint8_t value) override { faults_->Write("Stub.TcTp4.put", tcTp4_, value); }
    uint8_t TcTp5() const override { return faults_->Read("Stub.TcTp5", tcTp5_); }
    void SetTcTp5(uint8_t value) override { faults_->Write("Stub.TcTp5.put", tcTp5_, value); }
    uint8_t TcTp6() const override { return faults_->Read("Stub.TcTp6", tcTp6_); }
    void SetTcTp6(uint8_t value) override { faults_->Write("Stub.TcTp6.put", tcTp6_, value); }
    int16_t TcTp7() const override { return faults_->Read("Stub.TcTp7", tcTp7_); }
    void SetTcTp7(int16_t value) override { faults_->Write("Stub.TcTp7.put", tcTp7_, value); }
    int16_t TcTp8() const override { return faults_->Read("Stub.TcTp8", tcTp8_); }
    void SetTcTp8(int16_t value) override { faults_->Write("Stub.TcTp8.put", tcTp8_, value); }
    int16_t TcTp9() const override { return faults_->Read("Stub.TcTp9", tcTp9_); }
    void SetTcTp9(int16_t value) override { faults_->Write("Stub.TcTp9.put", tcTp9_, value); }

    int16_t EdgeCount() const override;
    std::shared_ptr<host::PlaceToolEdge> EdgeAt(int16_t position) const override;
    std::shared_ptr<host::PlaceToolEdge> EdgeByNo(int16_t edgeNo) const override;
    void AddEdge(int16_t edgeNo) override;

    // The tool the stub carries, without counting host calls.
    const std::string& HeldToolId() const { return toolId_; }
    int16_t HeldDuploNo() const { return duploNo_; }
    // The edges in the order they were added, without counting host calls.
    const std::vector<std::shared_ptr<SimPlaceToolEdge>>& Edges() const { return edges_; }

private:
    friend class SimContainer;
    std::shared_ptr<SimPlaceToolEdge> FindEdge(int16_t edgeNo) const;
    // Tells the container holding the stub that its identity changed.
    void Touched() const;

    std::shared_ptr<Faults> faults_;
    const SimContainer* container_ = nullptr;  // the container holding the stub
    int32_t placeNo_ = 0;
    std::string toolId_;
    int16_t duploNo_ = 0;
    std::string toolText_;
    bool toolDataValid_ = false;
    int16_t tcDp1_ = 0;
    uint8_t tcTp3_ = 0;
    uint8_t tcTp4_ = 0;
    uint8_t tcTp5_ = 0;
    uint8_t tcTp6_ = 0;
    int16_t tcTp7_ = 0;
    int16_t tcTp8_ = 0;
    int16_t tcTp9_ = 0;
    std::vector<std::shared_ptr<SimPlaceToolEdge>> edges_;
};

}  // namespace kestwick::sim
