#include "handling/WorkerReports.h"

#include <cstdlib>

#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick::handling {

int32_t WriteReport(int32_t code, const std::string& text) {
    return Trace().WriteError(trace::kRPCHandlingWorker, code, text);
}

int32_t WriteReportInTrap(int32_t code, const std::string& text) noexcept {
    const Error failure = CurrentError();
    try {
        return WriteReport(code, text);
    } catch (...) {
        return failure.number != 0 ? failure.number : err::kInternal;
    }
}

std::string AbsoluteText(int32_t number) { return std::to_string(std::llabs(static_cast<long long>(number))); }

}  // namespace kestwick::handling
