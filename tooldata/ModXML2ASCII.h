// The ASCII tool-data export: writes a tool of a tool-data document as an
// ASCII tool-data file (Windows-1252, CR LF) into the exchange folder, for
// the report to the host computer. Traces under module 4407.
#pragma once

#include <cstdint>
#include <string>

#include <kestwick/xmldom/XmlDom.h>
#include "tooldata/ExportName.h"

namespace kestwick {

// Exports the document that holds the element (any element of it) to a
// file "ToolNNN.wzd" in the directory, an absolute path, and hands the
// file's path back. The number comes from the process's counter (1 to 99),
// skipping names that another writer holds (ExportName); the file is written
// beside the name and given it when complete, never written through a link.
// name then holds the name until the report that carries the file ends. 0 on
// success, and the element is then released; otherwise the report number of
// the failure (code 10), the file name empty and every name as it was: a
// value holding a control character other than TAB, CR and LF, a line over
// 1 MiB, or an Index that is no 16-bit number fails the export, for the
// reader would refuse the file; so does a folder whose 99 names are all
// held. Never throws.
[[nodiscard]] int32_t XML2ASCII(const std::string& directory, xmldom::Element& element, std::string& fileName,
                                ExportName& name) noexcept;

// The same for a file that no report carries: its name is free for the
// process's next exports at once.
[[nodiscard]] int32_t XML2ASCII(const std::string& directory, xmldom::Element& element, std::string& fileName) noexcept;

}  // namespace kestwick
