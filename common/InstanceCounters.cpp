#include "common/InstanceCounters.h"

#include <array>
#include <limits>
#include <string>

#include <kestwick/base/Error.h>
#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick {

namespace {

constexpr std::size_t kCounterCount = 6;

// Trivially destructible and constant-initialised, so the counters stay
// usable while other per-thread objects are destroyed at thread exit:
// records that the registry releases then still count themselves.
thread_local constinit std::array<int32_t, kCounterCount> counters{};

int32_t& Counter(Counted kind) { return counters[static_cast<std::size_t>(kind)]; }

// The counters' own parts of the report lines, in the order of Counted;
// the counters after these are not reported.
constexpr std::array<const char*, 5> kCounterTexts = {
    ".LogInstanceCounter() RPCContainer InstanzCounter = (",
    ".LogInstanceCounter() RPCHandlingWorker InstanzCounter = (",
    ".LogInstanceCounter() RPCPlaceDataWorker InstanzCounter = (",
    ".LogInstanceCounter() ViewId InstanzCounter = (",
    ".LogInstanceCounter() WzFromFLR InstanzCounter = (",
};

}  // namespace

int32_t InstanceCounter(Counted kind) { return Counter(kind); }

void CountCreated(Counted kind) {
    int32_t& counter = Counter(kind);
    if (counter == std::numeric_limits<int32_t>::max()) ThrowError(err::kOverflow);
    ++counter;
}

void CountDestroyed(Counted kind) noexcept {
    int32_t& counter = Counter(kind);
    if (counter != std::numeric_limits<int32_t>::min()) --counter;
}

void LogInstanceCounter() noexcept {
    for (std::size_t i = 0; i < kCounterTexts.size(); ++i) {
        try {
            const int32_t count = counters[i];
            if (count == 0) continue;
            Trace().Write(trace::kModGlobal,
                          "modGlobal" + std::string(kCounterTexts[i]) + std::to_string(count) + ").");
        } catch (...) {
            // Each line is attempted on its own; a failing one is left out.
        }
    }
}

}  // namespace kestwick
