// Small text helpers shared by every folder: blanks, digits, ASCII letter
// case, the shape of UTF-8 byte sequences and control bytes. Letter case here is that of
// ASCII only, whatever the process's locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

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

// The text with its control bytes (below 0x20, and 0x7F) written as
// \xNN, so that a text from outside cannot act on a terminal or a log
// reader when shown.
inline std::string EscapeControls(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
        } else {
            out += c;
        }
    }
    return out;
}

// Whether the text holds a control byte (below 0x20, or 0x7F).
inline bool HoldsControl(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Whether a tool identifier can stand as one field of the values the
// component pokes to the host computer ("-|26|TOOL,DUPLO"): it holds no "|"
// separator and no control byte.
inline bool IsToolIdField(std::string_view toolId) {
    return toolId.find('|') == std::string_view::npos && !HoldsControl(toolId);
}

}  // namespace kestwick::text
