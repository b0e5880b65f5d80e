// XML input in the encoding it declares, turned into the UTF-8 text the
// layer parses: UTF-8 (with or without byte-order mark), UTF-16 with a
// byte-order mark, ISO-8859-1 and Windows-1252. An undeclared encoding is
// UTF-8. Bytes that are no valid text of the encoding, and any other
// encoding, are refused with Error 5 naming the byte offset.
#pragma once

#include <string>
#include <string_view>

namespace kestwick::xmldom {

// The input as UTF-8; a view of it when it is UTF-8 already (then out is
// left empty), otherwise a view of out.
std::string_view DecodeXmlInput(std::string_view bytes, std::string& out);

}  // namespace kestwick::xmldom
