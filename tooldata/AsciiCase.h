// Comparisons of tool-data names (variable and element names) without
// regard to the case of ASCII letters; the other text is compared as is.
#pragma once

#include <algorithm>
#include <string_view>

namespace kestwick {

inline char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameIgnoringCase(char textChar, char upperChar) { return ToUpperAscii(textChar) == upperChar; }

// Whether the text, its letters in capitals, equals upper.
inline bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), SameIgnoringCase);
}

// Whether the text, its letters in capitals, contains upper.
inline bool ContainsIgnoringCase(std::string_view text, std::string_view upper) {
    return std::search(text.begin(), text.end(), upper.begin(), upper.end(), SameIgnoringCase) != text.end() ||
           upper.empty();
}

}  // namespace kestwick
