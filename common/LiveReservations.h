// The reservation stubs that live handlings of one container hold. A
// reservation is live while its holder keeps the hold Enter gave; dropping
// the hold (a release, or the worker's end on whatever thread) makes the
// stub a leftover that the next reservation of its place deletes and
// replaces. Asked and entered on the container's thread only.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace kestwick::host {
class PlaceAndToolStub;
}

namespace kestwick {

class LiveReservations {
public:
    // Keeps the stub alive as long as the reservation is held.
    using Hold = std::shared_ptr<const std::shared_ptr<host::PlaceAndToolStub>>;

    [[nodiscard]] Hold Enter(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
        std::erase_if(holds_, [](const std::weak_ptr<Hold::element_type>& held) { return held.expired(); });
        Hold hold = std::make_shared<const std::shared_ptr<host::PlaceAndToolStub>>(stub);
        holds_.push_back(hold);
        return hold;
    }

    bool IsLive(const std::shared_ptr<host::PlaceAndToolStub>& stub) const {
        return std::any_of(holds_.begin(), holds_.end(), [&stub](const std::weak_ptr<Hold::element_type>& held) {
            const Hold hold = held.lock();
            return hold && *hold == stub;
        });
    }

private:
    std::vector<std::weak_ptr<Hold::element_type>> holds_;
};

}  // namespace kestwick
