// Cutting UTF-8 text by characters, for the places that keep "the first n
// characters" of a text without splitting a character's bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestwick {

// The first maxChars characters of a UTF-8 text (all of it when shorter).
inline std::string Utf8Left(std::string_view text, std::size_t maxChars) {
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size(); ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (startsCharacter && chars++ == maxChars) break;
    }
    return std::string(text.substr(0, end));
}

}  // namespace kestwick
