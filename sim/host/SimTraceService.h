// The stand-in host's trace service: keeps every entry it is given, answers
// IsOn from per-module switches, hands out negative, decreasing report
// numbers and can print each entry as it arrives. Its three host calls go
// through the host's fault switches.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/TraceService.h>
#include "sim/host/Faults.h"

namespace kestwick::sim {

struct TraceEntry {
    enum class Kind { Line, Error };
    Kind kind = Kind::Line;
    int32_t module = 0;
    int32_t code = 0;  // errors only
    std::string text;
    int32_t reportNo = 0;  // errors only
};

class SimTraceService : public host::TraceService {
public:
    explicit SimTraceService(std::shared_ptr<Faults> faults = std::make_shared<Faults>());

    bool IsOn(int32_t module) override;
    void Write(int32_t module, const std::string& text) override;
    int32_t WriteError(int32_t module, int32_t code, const std::string& text) override;

    // Switches: every module is on until switched off.
    void SetAllOn(bool on);
    void SetModuleOn(int32_t module, bool on);

    // Called with every entry as it is recorded.
    void SetPrinter(std::function<void(const TraceEntry&)> printer) { printer_ = std::move(printer); }
    // Prints each entry as it arrives, one Format line each; the stream must
    // outlive the service or the next SetPrinter.
    void PrintTo(std::ostream& out);
    // Prints the entries recorded so far.
    void Dump(std::ostream& out) const;

    const std::vector<TraceEntry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }
    // Texts of the progress lines, or the error entries, of one module.
    std::vector<std::string> Lines(int32_t module) const;
    std::vector<TraceEntry> Errors() const;
    std::vector<TraceEntry> Errors(int32_t module) const;
    // Number of IsOn questions asked so far.
    int IsOnCalls() const { return isOnCalls_; }

    // Renders an entry as one printable line.
    static std::string Format(const TraceEntry& entry);

private:
    void Record(TraceEntry entry);

    std::shared_ptr<Faults> faults_;
    std::vector<TraceEntry> entries_;
    std::map<int32_t, bool> moduleOn_;
    bool allOn_ = true;
    int32_t lastReportNo_ = 0;
    int isOnCalls_ = 0;
    std::function<void(const TraceEntry&)> printer_;
};

}  // namespace kestwick::sim
