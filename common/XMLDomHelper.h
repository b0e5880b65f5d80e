// Setting one attribute of an element, with the failure traced, not thrown.
#pragma once

#include <string>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick {

// Sets (adds or overwrites) the attribute. A missing element or a refused
// name is traced under module 1003 and leaves the element unchanged.
void xmlAttrAppend(const xmldom::Element& element, const std::string& name, const std::string& value) noexcept;

}  // namespace kestwick
