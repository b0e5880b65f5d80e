// Reading values of tool documents by XPath, and the numeric tail of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick {

// The text of the first element the XPath selects from the context node,
// or the default when the context is missing or nothing matches. Failures
// (invalid XPath, a match that is no element) are traced and give "".
std::string GetValFromXPath(const xmldom::Node& context, std::string_view xpath,
                            const std::string& defaultValue) noexcept;

// The numeric tail of a text ("11" of "TC_MOP11"): its trailing ASCII
// digits, in any locale ("5" of "X1.5"); the 16-bit integer -1 when the
// text does not end in a digit.
std::variant<int16_t, std::string> GetNumericSuffix(const std::string& text);

}  // namespace kestwick
