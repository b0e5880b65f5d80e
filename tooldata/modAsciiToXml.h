// The ASCII tool-data reader: turns a file of CNC variable assignments
// ($TC_TP.., $TC_DP.., $TC_MOP..), written by the host computer in
// Windows-1252, into the tool-data XML document. Failures are traced under
// module 4406; the reader keeps its state per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "xmldom/XmlDom.h"

namespace kestwick {

// The value of an assignment: a text, a number, or the integer of a binary
// text ('B0101').
using VarValue = std::variant<std::string, double, int32_t>;

// Converts the file into the document, which must be empty. True when the
// whole file was converted; otherwise the document as far as it was built
// is saved beside the file, with ".xml" in place of the last four
// characters of its path. Never throws.
bool AsciiToXml(const std::string& path, const xmldom::Document& doc) noexcept;

// Splits a prepared assignment ("$TC_DP3[1,2]=120.5") into the name (with
// "$", without its trailing number), the number, the two subscripts (-1
// for missing ones) and the value. False after trace 5004 when the line is
// no valid assignment.
bool ParseVar(std::string_view line, std::string& name, int16_t& number, int16_t& first, int16_t& second,
              VarValue& value);

// Whether a text is "B" followed by a number, the form of a binary value.
bool IsBinaryText(std::string_view text);

// The value of binary digits read from the right: the rightmost weighs 1,
// each further one twice as much, every "1" adds its weight and any other
// character nothing. More than 30 characters throw Error 6.
int32_t BinaryToLong(std::string_view digits);

}  // namespace kestwick
