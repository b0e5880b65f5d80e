// Windows-1252, the single-byte code page of tool-data files, to and from
// the UTF-8 text the component works in. Every byte has a character: the
// five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for U+0081 and so on, as on Windows, so any file survives a round
// trip through the document.
#pragma once

#include <string>
#include <string_view>

namespace kestwick::cp1252 {

// Appends Windows-1252 bytes as UTF-8.
void AppendAsUtf8(std::string& out, std::string_view bytes);

// Appends UTF-8 text as Windows-1252 bytes. A character that has no byte in
// Windows-1252, and every byte that is no part of valid UTF-8, becomes "?".
void AppendAsCp1252(std::string& out, std::string_view utf8);

}  // namespace kestwick::cp1252
