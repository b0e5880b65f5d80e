// Watches the component's link to the host computer: every data-link
// control the component creates is wrapped, so that the demo sees each
// value poked to the host computer and can make the host computer stay busy
// after a request, the same way in-process and through flr-server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/host/SimFactory.h"

namespace kestwick::demo {

struct Poke {
    std::string item;
    std::string value;
};

class LinkWatch {
public:
    // From the next request ("T_DATA_H") on, the host computer's state items
    // read "1" until the component tells it to give up ("-99").
    void StayBusyAfterNextRequest() { busyAfterRequest_ = true; }
    bool Busy() const { return busy_; }

    const std::vector<Poke>& Pokes() const { return pokes_; }

    // What a wrapped control calls on every poke it delivers.
    void Poked(const std::string& item, const std::string& value);

private:
    bool busyAfterRequest_ = false;
    bool busy_ = false;
    std::vector<Poke> pokes_;
};

// Wraps every control that creator makes; the controls report to watch.
sim::SimFactory::LunetCreator Watched(sim::SimFactory::LunetCreator creator, std::shared_ptr<LinkWatch> watch);

}  // namespace kestwick::demo
