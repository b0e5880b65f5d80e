// The ASCII tool-data export: writes a tool of a tool-data document as an
// ASCII tool-data file (Windows-1252, CR LF) into the exchange folder, for
// the report to the host computer. Traces under module 4407.
#pragma once

#include <cstdint>
#include <string>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick {

// Exports the document that holds the element (any element of it) to
// "ToolNNN.wzd" in the directory, NNN counting 1 to 99 per thread, and
// hands the file's path back. The file is written beside that name and
// renamed over it when complete, never written through a link. 0 on
// success, and the element is then released; otherwise the report number
// of the failure (code 10), and no file under the name: a value holding a
// control character other than TAB, CR and LF, or a line over 1 MiB, fails
// the export, for the reader would refuse the file. Never throws.
[[nodiscard]] int32_t XML2ASCII(const std::string& directory, xmldom::Element& element, std::string& fileName) noexcept;

}  // namespace kestwick
