// Module identifiers under which the component writes to the trace.
#pragma once

#include <cstdint>

namespace kestwick::trace {

inline constexpr int32_t kRPCContainer = 4400;
inline constexpr int32_t kRPCHandlingWorker = 4401;
inline constexpr int32_t kRPCPlaceDataWorker = 4402;
inline constexpr int32_t kModGlobal = 4403;
inline constexpr int32_t kViewId = 4404;
inline constexpr int32_t kWzFromFLR = 4405;
// The report to the host computer and the tool-data file reader share 4406:
// one switch turns tracing on for both. Their codes do not overlap (10 to 64
// against 5000 to 5005), so a report still tells which of them wrote it.
inline constexpr int32_t kWzToFLR = 4406;
inline constexpr int32_t kAsciiToXml = 4406;
inline constexpr int32_t kXML2ASCII = 4407;
inline constexpr int32_t kPlaceDataXmlDump = 4433;
inline constexpr int32_t kXMLDomHelper = 1003;
inline constexpr int32_t kModVersion = 7505;
inline constexpr int32_t kVersionLine = 9999;

}  // namespace kestwick::trace
