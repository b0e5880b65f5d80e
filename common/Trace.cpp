/*
 * Routes a thread's failure reports to its trace service. Each text is escaped, then goes straight
 * to the service or through the innermost live RepeatedReports, which may answer with an earlier
 * number instead of writing. Service and collector are both per thread, so no locking is used.
 */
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
        // A null service is never stored, so the next call asks the factory again.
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

namespace {

thread_local RepeatedReports* collecting = nullptr;

}  // namespace

RepeatedReports::RepeatedReports(std::vector<WrittenReport> earlier)
    : earlier_(std::move(earlier)), outer_(collecting) {
    collecting = this;
}

// Collectors nest: destroy them on their own thread in reverse order of creation, or collecting
// points at a dead object.
RepeatedReports::~RepeatedReports() { collecting = outer_; }

int32_t RepeatedReports::Write(int32_t module, int32_t code, const std::string& text) {
    const std::size_t at = made_.size();
    // Once true it stays true: with earlier A, B, C, an attempt A, X, C writes both X and C. The
    // size test also guards the lookup below.
    differs_ = differs_ || at >= earlier_.size() || earlier_[at].module != module || earlier_[at].code != code ||
               earlier_[at].text != text;
    const int32_t reportNo = differs_ ? Trace().WriteError(module, code, text) : earlier_[at].reportNo;
    made_.push_back({module, code, text, reportNo});
    return reportNo;
}

int32_t WriteReport(int32_t module, int32_t code, const std::string& text) {
    const std::string reported = ReportedText(text);
    return collecting != nullptr ? collecting->Write(module, code, reported)
                                 : Trace().WriteError(module, code, reported);
}

int32_t ReportFailure(int32_t module, int32_t code, const std::string& text) {
    return NonZeroReport(WriteReport(module, code, text), err::kInternal);
}

int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix, std::string_view suffix) noexcept {
    // Runs inside the callee's try, so a throw while composing also yields the fallback number.
    return ReportCurrentFailureAs(module, code,
                                  [&](const Error& failure) { return FailureText(prefix, failure).append(suffix); });
}

}  // namespace kestwick
