// Character references of XML text: those that name a character XML 1.0
// does not allow (&#0;, a surrogate, &#xFFFE;, ...) are refused before the
// text is parsed, rather than cutting a value short or turning into "?".
#pragma once

#include <string_view>

namespace kestwick::xmldom {

// Throws Error 5 naming the reference and its byte offset when the UTF-8
// text holds one outside comments, CDATA sections and processing
// instructions (whose text holds no references).
void CheckCharacterReferences(std::string_view text);

}  // namespace kestwick::xmldom
