// The ASCII tool-data reader: turns a file of CNC variable assignments
// ($TC_TP.., $TC_DP.., $TC_MOP..), written by the host computer in
// Windows-1252, into the tool-data XML document. Failures are traced under
// module 4406; the reader keeps its state per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "tooldata/LineParser.h"

namespace kestwick {

// The largest tool-data file the reader takes; a larger one is refused
// from its size before it is read.
inline constexpr std::uint64_t kMaxToolDataFileBytes = std::uint64_t{64} * 1024 * 1024;

// Converts the file, which must be a regular file of at most
// kMaxToolDataFileBytes, into the document, which must be empty. True when
// the whole file was converted; otherwise the document as far as it was
// built is saved beside the file (PartialDocumentPath) unless it holds no
// element yet. Never throws.
bool AsciiToXml(const std::string& path, const xmldom::Document& doc) noexcept;

// How ConvertAsciiFile reads.
struct AsciiConversion {
    std::uint64_t maxFileBytes = kMaxToolDataFileBytes;
    // Whether a failed conversion saves its partial document, as AsciiToXml.
    bool savePartialDocument = true;
};
// AsciiToXml with the limit and the partial document as the caller wants:
// a check of a file needs no partial document. Never throws.
bool ConvertAsciiFile(const std::string& path, const xmldom::Document& doc, const AsciiConversion& how) noexcept;
// The same, calling afterLine after a line whenever lines have reached the
// document since the last call (they reach it in runs of elements), when
// all children of the document element but the last are complete: a
// caller that writes the document as it grows (xmldom/StreamedText.h)
// writes and removes them then. The lines after the last call reach the
// document when the conversion ends. A throw from afterLine fails the
// conversion.
bool ConvertAsciiFile(const std::string& path, const xmldom::Document& doc, const AsciiConversion& how,
                      const std::function<void()>& afterLine) noexcept;
// ConvertAsciiFile of bytes already read from the file at path, which
// names the file in reports and the partial document's place: what was
// read is what is converted, and the file is not read again. Bytes over
// the limit are refused as such a file is. Never throws.
bool ConvertAsciiBytes(const std::string& path, std::string_view bytes, const xmldom::Document& doc,
                       const AsciiConversion& how) noexcept;

// Where a failed conversion of the file leaves its partial document: in the
// file's folder, the file's name with ".xml" in place of a final "." and
// three characters, or with ".xml" appended when it has no such ending or
// when that ending is ".xml" in any case (the file itself is never named).
// A partial document never replaces a file: when that name is taken, it
// gets the first free one of "NAME.1.xml" to "NAME.99.xml" beside it.
std::string PartialDocumentPath(const std::string& path);

// Splits a prepared assignment ("$TC_DP3[1,2]=120.5") into the name (with
// "$", without its trailing number), the number, the two subscripts (-1
// for missing ones) and the value. False after trace 5004, which names the
// line, when the line is no valid assignment.
bool ParseVar(std::string_view line, std::string& name, int16_t& number, int16_t& first, int16_t& second,
              VarValue& value);

}  // namespace kestwick
