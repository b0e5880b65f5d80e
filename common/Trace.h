// The thread's trace service and the shapes of failure reports, shared by
// every class and module of the component.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A report's text as it goes to the trace service: failures carry outside
// texts (the host computer's, a file's, a document's), whose control
// characters are escaped so that they cannot act on whoever reads the
// trace.
std::string ReportedText(std::string_view text);

// Failure reports. Each gives the report number the trace service hands
// back, and never 0, which callers take for success: a report number of 0
// becomes the fallback (the failure's own number inside a catch block,
// otherwise 51).

// The report number, or the fallback when the service gave 0.
[[nodiscard]] constexpr int32_t NonZeroReport(int32_t reportNo, int32_t fallback) noexcept {
    return reportNo != 0 ? reportNo : fallback;
}
// The fallback for a failure: its own number, or 51 when that is 0.
[[nodiscard]] constexpr int32_t FallbackReport(const Error& failure) noexcept {
    return NonZeroReport(failure.number, err::kInternal);
}

// One failure report as the thread's trace service was given it.
struct WrittenReport {
    int32_t module = 0;
    int32_t code = 0;
    std::string text;
    int32_t reportNo = 0;
};

// The failure reports of one attempt at work that is retried until it
// succeeds, held against those of the attempt before: while each report is
// the same (module, code, text) as the earlier one at its place, it is not
// written again and gives the earlier report number; the first that
// differs, and every one after it, is written. So a cause that persists is
// reported once, and again when it changes. While the object lives, every
// failure report of the thread passes through it.
class RepeatedReports {
public:
    explicit RepeatedReports(std::vector<WrittenReport> earlier);
    ~RepeatedReports();
    RepeatedReports(const RepeatedReports&) = delete;
    RepeatedReports& operator=(const RepeatedReports&) = delete;

    // What this attempt reported, written or not: the next attempt's
    // earlier reports.
    std::vector<WrittenReport> Take() { return std::move(made_); }

    // Writes the report, or not (above); its report number.
    int32_t Write(int32_t module, int32_t code, const std::string& text);

private:
    std::vector<WrittenReport> earlier_;
    std::vector<WrittenReport> made_;
    bool differs_ = false;
    RepeatedReports* outer_;
};

// Gives a failure report to the thread's trace service (through the
// RepeatedReports that collects, if one does); the service's report number.
int32_t WriteReport(int32_t module, int32_t code, const std::string& text);

// A failure the caller detects itself, with a fixed text. A failing trace
// call throws, so that the caller's own trap takes over.
[[nodiscard]] int32_t ReportFailure(int32_t module, int32_t code, const std::string& text);

// The failure being handled (call it only inside a catch block), with the
// text compose(failure) gives. Never throws: when no report can be written,
// the fallback stands in for the report number.
template <class Compose>
[[nodiscard]] int32_t ReportCurrentFailureAs(int32_t module, int32_t code, Compose&& compose) noexcept {
    const Error failure = CurrentError();
    try {
        return NonZeroReport(WriteReport(module, code, std::forward<Compose>(compose)(failure)),
                             FallbackReport(failure));
    } catch (...) {
        return FallbackReport(failure);
    }
}

// The same with the general failure text: prefix, description, number,
// then suffix.
[[nodiscard]] int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix,
                                           std::string_view suffix = {}) noexcept;

}  // namespace kestwick
