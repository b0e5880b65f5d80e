// UTF-8 decoding and encoding of single characters, for the code that
// checks names, converts code pages and validates input text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestwick::utf8 {

// Decodes the character at text[i] into c; returns its length in bytes, or
// 0 when the bytes there are no valid UTF-8 (stray continuation, overlong
// form, surrogate, beyond U+10FFFF, cut short).
std::size_t Decode(std::string_view text, std::size_t i, char32_t& c);

// Appends the UTF-8 form of a character (at most U+10FFFF, no surrogate).
void Append(std::string& out, char32_t c);

// The offset of the first byte that is no part of valid UTF-8; npos when
// the whole text is valid.
std::size_t FirstInvalid(std::string_view text);

}  // namespace kestwick::utf8
