#include "common/Trace.h"

#include <memory>

#include <kestwick/host/HostFactory.h>
#include "base/Text.h"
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

std::string ReportedText(std::string_view text) { return text::EscapeControls(text); }

int32_t ReportFailure(int32_t module, int32_t code, const std::string& text) {
    return NonZeroReport(Trace().WriteError(module, code, ReportedText(text)), err::kInternal);
}

int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix, std::string_view suffix) noexcept {
    return ReportCurrentFailureAs(module, code,
                                  [&](const Error& failure) { return FailureText(prefix, failure).append(suffix); });
}

}  // namespace kestwick
