// The thread's trace service and the shapes of failure reports, shared by
// every class and module of the component.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <kestwick/base/Error.h>
#include <kestwick/host/TraceService.h>

namespace kestwick {

// The thread's trace service, created through the host factory on first use
// and kept for the life of the thread. Throws 91 while the thread has no
// factory (and no service yet).
host::TraceService& Trace();

// Writes a progress line only when tracing is on for the module; the line,
// and every host value it reads, is composed only then.
template <class Compose>
void TraceIfOn(int32_t module, Compose&& compose) {
    host::TraceService& trace = Trace();
    if (trace.IsOn(module)) trace.Write(module, std::forward<Compose>(compose)());
}

// "prefix" + description + " (" + number + ")": the text of a general
// failure report.
std::string FailureText(std::string_view prefix, const Error& error);
// Reports the failure being handled (call it only inside a catch block)
// with that text, followed by suffix, and returns the report number. When
// no report can be written it returns the failure's own number instead; it
// never throws.
int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix,
                             std::string_view suffix = {}) noexcept;

}  // namespace kestwick
