#include "common/Trace.h"

#include <memory>

#include <kestwick/host/HostFactory.h>
#include "common/ModGlobalThreadData.h"

namespace kestwick {

ModGlobalThreadData& ThisThreadData() {
    thread_local ModGlobalThreadData data;
    return data;
}

host::TraceService& Trace() {
    std::shared_ptr<host::TraceService>& trace = ThisThreadData().trace;
    if (!trace) {
        std::shared_ptr<host::TraceService> created = host::CurrentHostFactory().CreateTraceService();
        if (!created) ThrowError(err::kMissingObject);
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

int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix, std::string_view suffix) noexcept {
    const Error error = CurrentError();
    try {
        return Trace().WriteError(module, code, FailureText(prefix, error).append(suffix));
    } catch (...) {
        // Without a trace service the failure cannot be reported; the caller
        // still gets a non-zero result.
        return error.number != 0 ? error.number : err::kInternal;
    }
}

}  // namespace kestwick
