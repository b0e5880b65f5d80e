// A host container of the stand-in host: its identity, the State values the
// component writes, its configuration node and its places 1..PlaceCount,
// each holding at most one stub.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/Container.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/Faults.h"
#include "sim/host/SimPlaceAndToolStub.h"

namespace kestwick::sim {

class SimContainerNode : public host::ContainerNode {
public:
    SimContainerNode(std::string nodeId, std::shared_ptr<Faults> faults)
        : faults_(std::move(faults)), nodeId_(std::move(nodeId)) {}
    std::string NodeId() const override { return faults_->Read("ContainerNode.NodeId", nodeId_); }

private:
    std::shared_ptr<Faults> faults_;
    std::string nodeId_;
};

// The configuration object handed to ContainerObj_Init; the component only holds it.
class SimContainerConfiguration : public host::ContainerConfiguration {};

// Result codes of SetPlace and DeletePlace besides 0.
inline constexpr int32_t kPlaceOutOfRange = 1;      // no place with that number
inline constexpr int32_t kPlaceTaken = 2;           // the place holds another stub
inline constexpr int32_t kStubPlacedElsewhere = 3;  // the stub is in another place or container
inline constexpr int32_t kStubNotInContainer = 4;   // DeletePlace of a stub this container lacks

class SimContainer : public host::Container {
public:
    struct Setup {
        std::string containerId;
        std::string nodeId;
        int16_t magazineNo = 1;
        int32_t placeCount = 1999;
    };

    explicit SimContainer(Setup setup, std::shared_ptr<Faults> faults = std::make_shared<Faults>());
    // Stubs that outlive the container are in no place any more.
    ~SimContainer() override;
    SimContainer(const SimContainer&) = delete;
    SimContainer& operator=(const SimContainer&) = delete;

    std::string ContainerId() const override { return faults_->Read("Container.ContainerId", setup_.containerId); }
    std::shared_ptr<host::ContainerNode> Node() const override { return faults_->Read("Container.Node", node_); }
    int16_t MagazineNo() const override { return faults_->Read("Container.MagazineNo", setup_.magazineNo); }
    int16_t State() const override { return faults_->Read("Container.State", state_); }
    void SetState(int16_t value) override;
    bool Active() const override { return faults_->Read("Container.Active", active_); }
    void SetActive(bool value) override { faults_->Write("Container.Active.put", active_, value); }
    xmldom::Node ConfigNode() const override { return faults_->Read("Container.ConfigNode", configNode_); }
    int16_t ProxyCount() override;

    // Place numbers outside 1..PlaceCount throw Error 9.
    std::shared_ptr<host::PlaceAndToolStub> Place(int32_t placeNo) override;
    // Takes only sim stubs (others throw Error 13, nothing throws 91). Putting
    // a stub into the place it is in already succeeds; a taken place or a
    // stub held elsewhere is refused with a code and changes nothing.
    int32_t SetPlace(const std::shared_ptr<host::PlaceAndToolStub>& stub, int32_t placeNo) override;
    int32_t DeletePlace(const std::shared_ptr<host::PlaceAndToolStub>& stub) override;

    // What the test sets and inspects; none of these is a host call.
    void SetConfigNode(xmldom::Node node) { configNode_ = std::move(node); }
    void SetProxyCountAnswer(int16_t value) { proxyCountAnswer_ = value; }
    int ProxyCountCalls() const { return proxyCountCalls_; }
    // Every value written to State, in order.
    const std::vector<int16_t>& States() const { return states_; }
    int32_t PlaceCount() const { return setup_.placeCount; }
    std::shared_ptr<SimPlaceAndToolStub> StubAt(int32_t placeNo) const;
    // Numbers of the places holding a stub, ascending.
    std::vector<int32_t> TakenPlaces() const;
    // What an operator does at the host, without the component being asked
    // (no host call, no fault, no reaction): puts a stub held nowhere into a
    // free place, and takes the stub out of a place (nothing when it is
    // empty); the stub keeps its last place number, as after DeletePlace.
    void PutIn(const std::shared_ptr<SimPlaceAndToolStub>& stub, int32_t placeNo);
    std::shared_ptr<SimPlaceAndToolStub> TakeOut(int32_t placeNo);
    // Whether the stub is in a place of any container.
    static bool IsPlaced(const SimPlaceAndToolStub& stub);
    // Grows whenever a stub is put into or taken out of a place, or a stub
    // in a place is given another tool identifier or duplo number: a
    // checker looks again only at what moved.
    uint64_t Revision() const { return revision_; }

private:
    friend class SimPlaceAndToolStub;
    std::shared_ptr<Faults> faults_;
    Setup setup_;
    std::shared_ptr<SimContainerNode> node_;
    int16_t state_ = 0;
    std::vector<int16_t> states_;
    bool active_ = false;
    xmldom::Node configNode_;
    int16_t proxyCountAnswer_ = 0;
    int proxyCountCalls_ = 0;
    std::map<int32_t, std::shared_ptr<SimPlaceAndToolStub>> places_;
    mutable uint64_t revision_ = 0;  // a stub in a place counts its own changes
};

}  // namespace kestwick::sim
