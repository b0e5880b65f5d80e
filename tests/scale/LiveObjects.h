// The objects a shift keeps alive: the component's instance counters, the
// registry's records, and the stubs in the places and the open timers of
// the host.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "common/InstanceCounters.h"
#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "sim/host/SimHost.h"

namespace kestwick::test {

struct LiveObjects {
    std::array<int32_t, 6> instances{};  // in the order of Counted
    int32_t records = 0;
    std::size_t stubs = 0;
    std::size_t timers = 0;

    bool operator==(const LiveObjects&) const = default;
};

inline void PrintTo(const LiveObjects& live, std::ostream* out) {
    *out << "instances";
    for (const int32_t count : live.instances) *out << " " << count;
    *out << ", records " << live.records << ", stubs " << live.stubs << ", timers " << live.timers;
}

// What the component keeps on this thread; with a host, also what it holds
// of the host's.
inline LiveObjects CountLiveObjects(const sim::SimHost* host = nullptr) {
    LiveObjects live;
    for (int kind = 0; kind < static_cast<int>(live.instances.size()); ++kind) {
        live.instances[kind] = InstanceCounter(static_cast<Counted>(kind));
    }
    live.records = GetViewIdCount();
    if (host) {
        for (const auto& container : host->Containers()) live.stubs += container->TakenPlaces().size();
        live.timers = host->Loop().Timers().size();
    }
    return live;
}
inline LiveObjects CountLiveObjects(const sim::SimHost& host) { return CountLiveObjects(&host); }

// Whether a record marked for an unload report waits in the registry.
inline bool AnyMarkedRecord() {
    return FindViewId([](const ViewId& record) { return record.ViewName() == ViewId::kUnloadToFLR; }) != nullptr;
}

}  // namespace kestwick::test
