// The check of element and attribute names, for the handles and for
// readers that build trees through the fast path.
#pragma once

#include <string_view>

namespace kestwick::xmldom {

// Whether a text is an XML name: the Name production of XML 1.0 (fifth
// edition) with its Unicode ranges, in UTF-8. Invalid UTF-8 is no name.
bool IsXmlName(std::string_view name);

}  // namespace kestwick::xmldom
