// The objects a shift keeps alive: the component's instance counters, the
// records of its containers' registries, and the stubs in the places and the
// open timers of the host.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "common/InstanceCounters.h"
#include "tests/support/ShiftScene.h"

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

// What the component keeps on this thread; with a scene, also its records
// and what it holds of the host's.
inline LiveObjects CountLiveObjects(const ShiftScene* s = nullptr) {
    LiveObjects live;
    for (int kind = 0; kind < static_cast<int>(live.instances.size()); ++kind) {
        live.instances[kind] = InstanceCounter(static_cast<Counted>(kind));
    }
    if (s) {
        live.records = static_cast<int32_t>(s->checker.RegistryRecords().size());
        for (const auto& container : s->host.Containers()) live.stubs += container->TakenPlaces().size();
        live.timers = s->host.Loop().Timers().size();
    }
    return live;
}
inline LiveObjects CountLiveObjects(const ShiftScene& s) { return CountLiveObjects(&s); }

}  // namespace kestwick::test
