// The mapping of one tool's data from a tool-data document onto a host
// place-and-tool stub: tool parameters, tool type and, per cutting edge, the
// monitoring values. Every road that brings tool data into the host goes
// through it; RPCContainer offers it to the workers as its own.
#pragma once

#include <cstdint>
#include <memory>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::host {
class PlaceAndToolStub;
}

namespace kestwick {

struct ToolDocumentValues;

// Writes the tool in the document of the node onto the stub and sets its
// ToolDataValid. Returns 0 when the whole tool was written; otherwise the
// failure's number (13 no number, 6 out of range, 91 missing element,
// attribute or edge, or a host call's own number), with the stub holding
// what was written before the failure. A missing node is reported and
// leaves the stub untouched (91). Failures are traced under 4400, never
// thrown.
[[nodiscard]] int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                               const xmldom::Node& toolXml) noexcept;
// The same from what ReadToolDocument (placedata/ToolPaths.h) read from the
// document, for a caller that reads the document for more in the same
// walk: the same stub writes, trace lines and results.
[[nodiscard]] int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                               const ToolDocumentValues& values) noexcept;

}  // namespace kestwick
