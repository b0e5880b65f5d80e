// A container that the exchange objects can be given as their owner and
// that is never asked anything: they only keep it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ContainerServices.h"
#include "common/LiveReservations.h"
#include "common/ViewRegistry.h"

namespace kestwick::test {

class QuietOwner : public ContainerServices {
public:
    std::shared_ptr<host::Container> MainContainerObj() const override { return nullptr; }
    void SetMainContainerObj(const std::shared_ptr<host::Container>&) override {}
    bool Initialised() const override { return true; }
    ViewIdRegistry& ViewIds() override { return views_; }
    LiveReservations& Reservations() override { return reservations_; }
    int32_t FindFreePlaceNo() override { return 0; }
    xmldom::Node GetToolDetails(const std::shared_ptr<host::PlaceAndToolStub>&) override { return {}; }
    int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>&, const xmldom::Node&) override { return 0; }
    int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>&, const ToolDocumentValues&) override { return 0; }
    void R_DATA_H_SFkt21(const xmldom::Node&) override {}

private:
    ViewIdRegistry views_;
    LiveReservations reservations_;
};

}  // namespace kestwick::test
