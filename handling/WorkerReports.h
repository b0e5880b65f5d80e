// Helpers that the handling worker's files share: failure reports under the
// worker's module and the text that SetError carries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Error.h>

namespace kestwick::handling {

// A specific failure report with a fixed text; gives the report number.
// A failing trace call throws, so that the procedure's trap takes over.
int32_t WriteReport(int32_t code, const std::string& text);
// The same for the failure being handled (call it only inside a catch
// block): never throws; when no report can be written, the failure's own
// number stands in for the report number.
int32_t WriteReportInTrap(int32_t code, const std::string& text) noexcept;

// The absolute value of a report number or result, as decimal digits.
std::string AbsoluteText(int32_t number);

}  // namespace kestwick::handling
