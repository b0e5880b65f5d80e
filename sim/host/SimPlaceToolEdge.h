// A cutting edge of a sim stub: an edge number and six monitoring values,
// every access going through the host's fault switches.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include <kestwick/host/PlaceAndToolStub.h>
#include "sim/host/Faults.h"

namespace kestwick::sim {

// Stubs hold and hand out edges by shared_ptr, and an edge has no pointer back, so one that is
// still held stays usable after its stub is gone.
class SimPlaceToolEdge : public host::PlaceToolEdge {
public:
    // The number is taken as given; AddEdge looks for a duplicate before it constructs an edge.
    SimPlaceToolEdge(int16_t edgeNo, std::shared_ptr<Faults> faults) : faults_(std::move(faults)), edgeNo_(edgeNo) {}

    int16_t EdgeNo() const override { return faults_->Read("Edge.EdgeNo", edgeNo_); }
    // The stub is not consulted, so renumbering edge 2 to 1 beside an existing edge 1 makes a
    // later search for 1 return whichever was added first.
    void SetEdgeNo(int16_t value) override { faults_->Write("Edge.EdgeNo.put", edgeNo_, value); }

    // Reading and writing a value use different switch names, the write's ending in ".put".
    int32_t TcMop1() const override { return faults_->Read("Edge.TcMop1", tcMop1_); }
    void SetTcMop1(int32_t value) override { faults_->Write("Edge.TcMop1.put", tcMop1_, value); }
    int32_t TcMop2() const override { return faults_->Read("Edge.TcMop2", tcMop2_); }
    void SetTcMop2(int32_t value) override { faults_->Write("Edge.TcMop2.put", tcMop2_, value); }
    int32_t TcMop3() const override { return faults_->Read("Edge.TcMop3", tcMop3_); }
    void SetTcMop3(int32_t value) override { faults_->Write("Edge.TcMop3.put", tcMop3_, value); }
    int32_t TcMop4() const override { return faults_->Read("Edge.TcMop4", tcMop4_); }
    void SetTcMop4(int32_t value) override { faults_->Write("Edge.TcMop4.put", tcMop4_, value); }
    int32_t TcMop11() const override { return faults_->Read("Edge.TcMop11", tcMop11_); }
    void SetTcMop11(int32_t value) override { faults_->Write("Edge.TcMop11.put", tcMop11_, value); }
    int32_t TcMop13() const override { return faults_->Read("Edge.TcMop13", tcMop13_); }
    void SetTcMop13(int32_t value) override { faults_->Write("Edge.TcMop13.put", tcMop13_, value); }

private:
    // The stub finds its edges by number without counting host calls.
    friend class SimPlaceAndToolStub;

    std::shared_ptr<Faults> faults_;
    // FindEdge compares this field directly, because EdgeNo() would add an Edge.EdgeNo access to a
    // lookup.
    int16_t edgeNo_;
    int32_t tcMop1_ = 0;
    int32_t tcMop2_ = 0;
    int32_t tcMop3_ = 0;
    int32_t tcMop4_ = 0;
    int32_t tcMop11_ = 0;
    int32_t tcMop13_ = 0;
};

}  // namespace kestwick::sim
