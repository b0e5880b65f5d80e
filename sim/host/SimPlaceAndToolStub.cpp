/*
 * Carries out the stub's longer host calls: they first pass a named fault switch, then work on the
 * held fields or the edge list. A new tool id or duplo number also raises the revision of the
 * container holding the stub. Edges are found by position or by number, and both lookups answer
 * null when nothing fits.
 */
#include "sim/host/SimPlaceAndToolStub.h"

#include <limits>
#include <utility>

#include <kestwick/base/Error.h>
#include "sim/host/SimContainer.h"

namespace kestwick::sim {

SimPlaceAndToolStub::SimPlaceAndToolStub(std::shared_ptr<Faults> faults) : faults_(std::move(faults)) {}

void SimPlaceAndToolStub::SetToolId(const std::string& value) {
    faults_->Write("Stub.ToolId.put", toolId_, value);
    Touched();
}

void SimPlaceAndToolStub::SetDuploNo(int16_t value) {
    faults_->Write("Stub.DuploNo.put", duploNo_, value);
    Touched();
}

void SimPlaceAndToolStub::Touched() const {
    // A stub outside a container has nobody to tell. The count goes through a pointer to const, so
    // revision_ must stay mutable.
    if (container_) ++container_->revision_;
}

bool SimPlaceAndToolStub::IsEmptyPlace() const {
    faults_->Check("Stub.IsEmptyPlace");
    return toolId_.empty();
}

int16_t SimPlaceAndToolStub::EdgeCount() const {
    faults_->Check("Stub.EdgeCount");
    return static_cast<int16_t>(edges_.size());
}

std::shared_ptr<host::PlaceToolEdge> SimPlaceAndToolStub::EdgeAt(int16_t position) const {
    faults_->Check("Stub.EdgeAt");
    // Positions start at 1: with two edges, 1 and 2 give edges_[0] and edges_[1], while 0, 3 and
    // negatives give null.
    if (position < 1 || static_cast<std::size_t>(position) > edges_.size()) return nullptr;
    return edges_[static_cast<std::size_t>(position) - 1];
}

std::shared_ptr<host::PlaceToolEdge> SimPlaceAndToolStub::EdgeByNo(int16_t edgeNo) const {
    faults_->Check("Stub.EdgeByNo");
    return FindEdge(edgeNo);
}

void SimPlaceAndToolStub::AddEdge(int16_t edgeNo) {
    faults_->Check("Stub.AddEdge");
    if (FindEdge(edgeNo)) return;
    // EdgeCount is 16-bit; one more edge would not be countable.
    if (edges_.size() >= static_cast<std::size_t>(std::numeric_limits<int16_t>::max())) ThrowError(err::kOverflow);
    edges_.push_back(std::make_shared<SimPlaceToolEdge>(edgeNo, faults_));
}

// The first edge with the number: renumbering can give two edges one number.
std::shared_ptr<SimPlaceToolEdge> SimPlaceAndToolStub::FindEdge(int16_t edgeNo) const {
    for (const auto& edge : edges_) {
        if (edge->edgeNo_ == edgeNo) return edge;
    }
    return nullptr;
}

}  // namespace kestwick::sim
