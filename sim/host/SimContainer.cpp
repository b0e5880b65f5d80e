/*
 * Keeps tool stubs in numbered places, recorded twice: in the map from number to stub, and in the
 * container pointer and number written into the stub. SetPlace and DeletePlace consult the shared
 * fault switches, validate, change both records through PutIn or TakeOut, and report the reaction
 * last.
 */
#include "sim/host/SimContainer.h"

#include <utility>

#include <kestwick/base/Error.h>

namespace kestwick::sim {

namespace {
std::shared_ptr<SimPlaceAndToolStub> AsSimStub(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
    if (!stub) ThrowError(err::kMissingObject);
    auto sim = std::dynamic_pointer_cast<SimPlaceAndToolStub>(stub);
    if (!sim) ThrowError(err::kTypeMismatch);
    return sim;
}
}  // namespace

// The node is built from the members, not the moved-from parameters, so faults_ and setup_ must
// stay declared before node_.
SimContainer::SimContainer(Setup setup, std::shared_ptr<Faults> faults)
    : faults_(std::move(faults)),
      setup_(std::move(setup)),
      node_(std::make_shared<SimContainerNode>(setup_.nodeId, faults_)) {}

SimContainer::~SimContainer() {
    // The stubs' pointer to the container is raw and would dangle in a stub that others still own.
    for (auto& [placeNo, stub] : places_) {
        stub->container_ = nullptr;
        stub->placeNo_ = 0;
    }
}

void SimContainer::SetState(int16_t value) {
    faults_->Write("Container.State.put", state_, value);
    states_.push_back(value);
    faults_->Reacted("Container.State.put");
}

int16_t SimContainer::ProxyCount() {
    faults_->Check("Container.ProxyCount");
    ++proxyCountCalls_;
    return proxyCountAnswer_;
}

std::shared_ptr<host::PlaceAndToolStub> SimContainer::Place(int32_t placeNo) {
    faults_->Check("Container.Place");
    // With 1999 places, 0 and 2000 throw, while an empty place 1999 yields null.
    if (placeNo < 1 || placeNo > setup_.placeCount) ThrowError(err::kInvalidPosition, "Platz nicht vorhanden");
    return StubAt(placeNo);
}

int32_t SimContainer::SetPlace(const std::shared_ptr<host::PlaceAndToolStub>& stub, int32_t placeNo) {
    if (const int32_t code = faults_->Check("Container.SetPlace")) return code;
    auto sim = AsSimStub(stub);
    if (placeNo < 1 || placeNo > setup_.placeCount) return kPlaceOutOfRange;
    const auto current = StubAt(placeNo);
    // This must precede the other refusals: for a stub in place 5, asking for 5 again gives 0
    // without a reaction, a free 6 gives 3, and an occupied 6 gives 2.
    if (current == sim) return 0;
    if (current) return kPlaceTaken;
    if (sim->container_) return kStubPlacedElsewhere;
    PutIn(sim, placeNo);
    faults_->Reacted("Container.SetPlace");
    return 0;
}

int32_t SimContainer::DeletePlace(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
    if (const int32_t code = faults_->Check("Container.DeletePlace")) return code;
    auto sim = AsSimStub(stub);
    // The pointer decides, since a removed stub still carries its old number.
    if (sim->container_ != this) return kStubNotInContainer;
    TakeOut(sim->placeNo_);
    faults_->Reacted("Container.DeletePlace");
    return 0;
}

// Checks nothing: an occupant would be overwritten yet still point here, so callers ensure the
// place is free and the stub unplaced.
void SimContainer::PutIn(const std::shared_ptr<SimPlaceAndToolStub>& stub, int32_t placeNo) {
    places_[placeNo] = stub;
    ++revision_;
    stub->container_ = this;
    stub->placeNo_ = placeNo;
}

std::shared_ptr<SimPlaceAndToolStub> SimContainer::TakeOut(int32_t placeNo) {
    // This copy keeps the stub alive once the map entry is erased.
    auto stub = StubAt(placeNo);
    if (!stub) return nullptr;
    // The stub keeps the number of its last place: callers build a record's
    // key from it after the deletion.
    places_.erase(placeNo);
    ++revision_;
    stub->container_ = nullptr;
    return stub;
}

bool SimContainer::IsPlaced(const SimPlaceAndToolStub& stub) { return stub.container_ != nullptr; }

std::shared_ptr<SimPlaceAndToolStub> SimContainer::StubAt(int32_t placeNo) const {
    auto it = places_.find(placeNo);
    return it == places_.end() ? nullptr : it->second;
}

std::vector<int32_t> SimContainer::TakenPlaces() const {
    std::vector<int32_t> taken;
    // The map iterates by key, which gives the ascending order.
    for (const auto& [placeNo, stub] : places_) taken.push_back(placeNo);
    return taken;
}

}  // namespace kestwick::sim
