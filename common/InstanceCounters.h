// Per-thread instance counters of the component's classes and their report.
#pragma once

#include <cstdint>

namespace kestwick {

// Instance counters, reported in this order by LogInstanceCounter; the
// WzToFLR counter is kept but not reported.
enum class Counted { RPCContainer, RPCHandlingWorker, RPCPlaceDataWorker, ViewId, WzFromFLR, WzToFLR };

int32_t InstanceCounter(Counted kind);
// Adds 1; an overflow throws Error 6 and leaves the counter unchanged.
void CountCreated(Counted kind);
void CountDestroyed(Counted kind) noexcept;

// Member that counts its owner's instances: one per live owner object.
template <Counted Kind>
class InstanceCount {
public:
    InstanceCount() { CountCreated(Kind); }
    InstanceCount(const InstanceCount&) : InstanceCount() {}
    InstanceCount& operator=(const InstanceCount&) { return *this; }
    ~InstanceCount() { CountDestroyed(Kind); }
};

// Writes every non-zero counter under module 4403; never fails.
void LogInstanceCounter() noexcept;

}  // namespace kestwick
