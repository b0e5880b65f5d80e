// The ASCII tool-data reader: turns a file of CNC variable assignments
// ($TC_TP.., $TC_DP.., $TC_MOP..), written by the host computer in
// Windows-1252, into the tool-data XML document. Failures are traced under
// module 4406; the reader keeps its state per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "tooldata/LineParser.h"

namespace kestwick {

// Converts the file, which must be a regular file, into the document, which
// must be empty. True when the whole file was converted; otherwise the
// document as far as it was built is saved beside the file (PartialDocumentPath)
// unless it holds no element yet. Never throws.
bool AsciiToXml(const std::string& path, const xmldom::Document& doc) noexcept;

// Where a failed conversion of the file leaves its partial document: in the
// file's folder, the file's name with ".xml" in place of a final "." and
// three characters, or with ".xml" appended when it has no such ending or
// when that ending is ".xml" in any case (the file itself is never named).
std::string PartialDocumentPath(const std::string& path);

// Splits a prepared assignment ("$TC_DP3[1,2]=120.5") into the name (with
// "$", without its trailing number), the number, the two subscripts (-1
// for missing ones) and the value. False after trace 5004, which names the
// line, when the line is no valid assignment.
bool ParseVar(std::string_view line, std::string& name, int16_t& number, int16_t& first, int16_t& second,
              VarValue& value);

}  // namespace kestwick
