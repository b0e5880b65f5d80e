// Helpers that the handling worker's files share: failures of an event
// told to the proxy, and the text that SetError carries.
#pragma once

#include <cstdint>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/host/HandlingProxy.h>

namespace kestwick::handling {

// A failure of the current event that the worker detects itself: a report
// with a fixed text under the worker's module, then SetError(2, the
// report number's absolute value). A failing trace or proxy call throws, so
// that the handler's trap takes over.
void FailEvent(host::HandlingProxy& proxy, int32_t code, const std::string& text);

// The absolute value of a report number or result, as decimal digits.
std::string AbsoluteText(int32_t number);

}  // namespace kestwick::handling
