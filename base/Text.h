// Small text helpers shared by every folder: blanks, digits, ASCII letter
// case, the shape of UTF-8 byte sequences and control bytes. Letter case here is that of
// ASCII only, whatever the process's locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace kestwick::text {

inline constexpr std::string_view kBlanks = " \t\r\n";

// The text without blanks (space, tab, CR, LF) at both ends.
inline std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks) {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

inline constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ToLowerAscii(c);
    return lower;
}

// Whether two texts are equal when ASCII letters are compared without case.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ToUpperAscii(x) == ToUpperAscii(y); });
}

// Whether the text contains the part when ASCII letters are compared
// without case.
// Compared at each place the part fits, each comparison ending at the first
// difference: texts and parts here are short names.
inline bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (EqualsIgnoringCase(text.substr(at, part.size()), part)) return true;
    }
    return false;
}

// UTF-8: a continuation byte (10xxxxxx) never begins a character.
inline constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The number of characters of a UTF-8 text.
inline std::size_t Utf8Length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(static_cast<unsigned char>(c)); }));
}

// The first maxChars characters of a UTF-8 text (all of it when shorter),
// never splitting a character's bytes.
inline std::string Utf8Left(std::string_view text, std::size_t maxChars) {
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size(); ++end) {
        if (!IsUtf8Continuation(static_cast<unsigned char>(text[end])) && chars++ == maxChars) break;
    }
    return std::string(text.substr(0, end));
}

// One character of a text as reports and logs show outside text.
struct ShownCharacter {
    std::size_t length = 1;  // the bytes it takes
    char32_t code = 0;       // the character, or the byte when it is stray
    bool stray = false;      // a byte that is no part of valid UTF-8

    // C0, DEL and C1, which a terminal or a log reader may act on. A stray
    // byte 0x80 to 0x9F counts as C1: a terminal that reads bytes takes it
    // so. The component's texts are UTF-8 inside (Windows-1252 is converted
    // on reading), so such a byte came from outside as it stands.
    bool IsControl() const { return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0); }
    // Shown as its code: controls, and every stray byte, so that a line
    // stays valid UTF-8 and shows the bytes that came.
    bool Escaped() const { return stray || IsControl(); }
};

inline ShownCharacter CharacterAt(std::string_view text, std::size_t i) {
    ShownCharacter shown;
    const auto byte = static_cast<unsigned char>(text[i]);
    shown.code = byte;
    if (byte < 0x80) return shown;
    const std::size_t length = utf8::Decode(text, i, shown.code);
    if (length == 0) {
        shown.code = byte;
        shown.stray = true;
    } else {
        shown.length = length;
    }
    return shown;
}

// Appends the character at text[i]: as it stands, or escaped as \xNN (C0,
// DEL, a stray byte) or \uNNNN (C1).
inline void AppendShown(std::string& out, std::string_view text, std::size_t i, const ShownCharacter& shown) {
    if (!shown.Escaped()) {
        out.append(text.substr(i, shown.length));
        return;
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    const auto code = static_cast<unsigned>(shown.code);
    out.append(shown.stray || code < 0x80 ? "\\x" : "\\u00").append(1, kHex[code >> 4]).append(1, kHex[code & 0xF]);
}

// The text with its control characters and stray bytes escaped, so that a
// text from outside cannot act on a terminal or a log reader when shown.
inline std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const ShownCharacter shown = CharacterAt(text, i);
        AppendShown(out, text, i, shown);
        i += shown.length;
    }
    return out;
}

// Whether the text holds a control character (C0, DEL, C1, a stray byte
// 0x80 to 0x9F).
inline bool HoldsControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const ShownCharacter shown = CharacterAt(text, i);
        if (shown.IsControl()) return true;
        i += shown.length;
    }
    return false;
}

// Whether a tool identifier can stand as one field of the values the
// component pokes to the host computer ("-|26|TOOL,DUPLO"): it holds no "|"
// separator and no control character.
inline bool IsToolIdField(std::string_view toolId) {
    return toolId.find('|') == std::string_view::npos && !HoldsControl(toolId);
}

}  // namespace kestwick::text
