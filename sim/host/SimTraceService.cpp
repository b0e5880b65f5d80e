/*
 * Collects trace lines and error reports in one list, in order of arrival, and answers queries by
 * scanning it. Write and WriteError build an entry and pass it to Record, which stores it and then
 * shows it to the printer, if one is set. The switches shape the answer of IsOn and nothing else:
 * an entry for a module that is off is still recorded.
 */
#include "sim/host/SimTraceService.h"

#include <limits>
#include <ostream>
#include <utility>

namespace kestwick::sim {

SimTraceService::SimTraceService(std::shared_ptr<Faults> faults) : faults_(std::move(faults)) {}

bool SimTraceService::IsOn(int32_t module) {
    faults_->Check("TraceService.IsOn");
    ++isOnCalls_;
    const auto it = moduleOn_.find(module);
    // A module's own switch wins over the general one: after SetAllOn(false) and SetModuleOn(7,
    // true), module 7 is on and module 8 is off.
    return it == moduleOn_.end() ? allOn_ : it->second;
}

void SimTraceService::Write(int32_t module, const std::string& text) {
    faults_->Check("TraceService.Write");
    Record({TraceEntry::Kind::Line, module, 0, text, 0});
}

// Numbering restarts at -1 after -2147483647, because the absolute value of the int32_t minimum
// does not fit the type.
int32_t SimTraceService::WriteError(int32_t module, int32_t code, const std::string& text) {
    faults_->Check("TraceService.WriteError");
    // Report numbers run -1, -2, ... so that callers must take absolute values.
    lastReportNo_ = lastReportNo_ == std::numeric_limits<int32_t>::min() + 1 ? -1 : lastReportNo_ - 1;
    Record({TraceEntry::Kind::Error, module, code, text, lastReportNo_});
    return lastReportNo_;
}

void SimTraceService::SetAllOn(bool on) {
    allOn_ = on;
    // Drops the per-module switches, so SetModuleOn has to come after SetAllOn to have an effect.
    moduleOn_.clear();
}

void SimTraceService::SetModuleOn(int32_t module, bool on) { moduleOn_[module] = on; }

std::vector<std::string> SimTraceService::Lines(int32_t module) const {
    std::vector<std::string> lines;
    for (const auto& entry : entries_) {
        if (entry.kind == TraceEntry::Kind::Line && entry.module == module) lines.push_back(entry.text);
    }
    return lines;
}

std::vector<TraceEntry> SimTraceService::Errors() const {
    std::vector<TraceEntry> errors;
    for (const auto& entry : entries_) {
        if (entry.kind == TraceEntry::Kind::Error) errors.push_back(entry);
    }
    return errors;
}

std::vector<TraceEntry> SimTraceService::Errors(int32_t module) const {
    std::vector<TraceEntry> errors;
    for (const auto& entry : entries_) {
        if (entry.kind == TraceEntry::Kind::Error && entry.module == module) errors.push_back(entry);
    }
    return errors;
}

std::string SimTraceService::Format(const TraceEntry& entry) {
    if (entry.kind == TraceEntry::Kind::Line) return "[" + std::to_string(entry.module) + "] " + entry.text;
    return "[" + std::to_string(entry.module) + " ERROR " + std::to_string(entry.code) + " #" +
           std::to_string(entry.reportNo) + "] " + entry.text;
}

void SimTraceService::PrintTo(std::ostream& out) {
    printer_ = [&out](const TraceEntry& entry) { out << Format(entry) << '\n'; };
}

void SimTraceService::Dump(std::ostream& out) const {
    for (const auto& entry : entries_) out << Format(entry) << '\n';
}

void SimTraceService::Record(TraceEntry entry) {
    entries_.push_back(std::move(entry));
    // Stored before printing, so a printer that looks at Entries() already finds the entry there.
    if (printer_) printer_(entries_.back());
}

}  // namespace kestwick::sim
