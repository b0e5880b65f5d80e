// Setting one attribute of an element, with the failure traced, not thrown.
#pragma once

#include <string>

#include "xmldom/XmlDom.h"

namespace kestwick {

void xmlAttrAppend(const xmldom::Element& element, const std::string& name, const std::string& value);

}  // namespace kestwick
