#include "common/ModGlobal.h"

#include <array>
#include <limits>

#include "common/ModGlobalThreadData.h"
#include "common/TraceModules.h"
#include "host/HostFactory.h"

namespace kestwick {

namespace {

constexpr std::size_t kCounterCount = 5;

// Trivially destructible and constant-initialised, so the counters stay
// usable while other per-thread objects are destroyed at thread exit:
// records that the registry releases then still count themselves.
thread_local constinit std::array<int32_t, kCounterCount> counters{};

// The per-thread data that owns objects. The registry is declared after the
// trace reference and is therefore destroyed first: records released at
// thread exit find the trace service still in place.
struct ThreadData {
    std::shared_ptr<host::TraceService> trace;
    std::vector<ViewIdEntry> views;
};

ThreadData& ThisThread() {
    thread_local ThreadData data;
    return data;
}

int32_t& Counter(Counted kind) { return counters[static_cast<std::size_t>(kind)]; }

// The counters' own parts of the report lines, in the order of Counted.
constexpr std::array<const char*, kCounterCount> kCounterTexts = {
    ".LogInstanceCounter() RPCContainer InstanzCounter = (",
    ".LogInstanceCounter() RPCHandlingWorker InstanzCounter = (",
    ".LogInstanceCounter() RPCPlaceDataWorker InstanzCounter = (",
    ".LogInstanceCounter() ViewId InstanzCounter = (",
    ".LogInstanceCounter() WzFromFLR InstanzCounter = (",
};

}  // namespace

std::vector<ViewIdEntry>& ThreadViewIdEntries() { return ThisThread().views; }

host::TraceService& Trace() {
    std::shared_ptr<host::TraceService>& trace = ThisThread().trace;
    if (!trace) {
        std::shared_ptr<host::TraceService> created = host::CurrentHostFactory().CreateTraceService();
        if (!created) ThrowError(err::MissingObject);
        trace = std::move(created);
    }
    return *trace;
}

std::string FailureText(std::string_view prefix, const Error& error) {
    std::string text(prefix);
    text += error.description;
    text += " (";
    text += std::to_string(error.number);
    text += ")";
    return text;
}

int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix) noexcept {
    const Error error = CurrentError();
    try {
        return Trace().WriteError(module, code, FailureText(prefix, error));
    } catch (...) {
        // Without a trace service the failure cannot be reported; the caller
        // still gets a non-zero result.
        return error.number != 0 ? error.number : err::Internal;
    }
}

int32_t InstanceCounter(Counted kind) { return Counter(kind); }

void CountCreated(Counted kind) {
    int32_t& counter = Counter(kind);
    if (counter == std::numeric_limits<int32_t>::max()) ThrowError(err::Overflow);
    ++counter;
}

void CountDestroyed(Counted kind) noexcept {
    int32_t& counter = Counter(kind);
    if (counter != std::numeric_limits<int32_t>::min()) --counter;
}

void LogInstanceCounter() noexcept {
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        try {
            const int32_t count = counters[i];
            if (count == 0) continue;
            Trace().Write(trace::ModGlobal, "modGlobal" + std::string(kCounterTexts[i]) + std::to_string(count) + ").");
        } catch (...) {
            // Each line is attempted on its own; a failing one is left out.
        }
    }
}

}  // namespace kestwick
