/*
 * Reports a failure to the trace first, then hands the proxy the number that came back, as
 * unsigned digits.
 */
#include "handling/WorkerReports.h"

#include <cstdlib>

#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick::handling {

void FailEvent(host::HandlingProxy& proxy, int32_t code, const std::string& text) {
    const int32_t report = ReportFailure(trace::kRPCHandlingWorker, code, text);
    proxy.SetError(host::kHandlingErrorFailed, AbsoluteText(report));
}

// Widened first, since -2147483648 has no positive int32_t counterpart; it gives "2147483648".
std::string AbsoluteText(int32_t number) { return std::to_string(std::llabs(static_cast<long long>(number))); }

}  // namespace kestwick::handling
