// Module identifiers under which the component writes to the trace.
#pragma once

#include <cstdint>

namespace kestwick::trace {

inline constexpr int32_t RPCContainer = 4400;
inline constexpr int32_t RPCHandlingWorker = 4401;
inline constexpr int32_t RPCPlaceDataWorker = 4402;
inline constexpr int32_t ModGlobal = 4403;
inline constexpr int32_t ViewId = 4404;
inline constexpr int32_t WzFromFLR = 4405;
inline constexpr int32_t WzToFLR = 4406;
inline constexpr int32_t AsciiToXml = 4406;
inline constexpr int32_t XML2ASCII = 4407;
inline constexpr int32_t PlaceDataXmlDump = 4433;
inline constexpr int32_t XMLDomHelper = 1003;
inline constexpr int32_t ModVersion = 7505;
inline constexpr int32_t VersionLine = 9999;

}  // namespace kestwick::trace
