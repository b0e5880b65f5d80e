/*
 * Converts text between Windows-1252 and UTF-8, in both directions by appending to a string the
 * caller passes in. Runs of ASCII are copied unchanged, and only the bytes between them are
 * translated one character at a time. Both directions rest on one table of 32 characters: towards
 * UTF-8 it feeds a second table of finished byte sequences, and back to Windows-1252 it is
 * searched for the character.
 */
#include "base/Cp1252.h"

#include <array>
#include <cstdint>

#include "base/Utf8.h"

namespace kestwick::cp1252 {

namespace {

// Characters of the bytes 0x80 to 0x9F; 0xA0 to 0xFF are U+00A0 to U+00FF.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t CharacterOf(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte};
}

// UTF-8 forms of the bytes 0x80 to 0xFF, built at compile time.
struct Utf8Form {
    std::array<char, 3> bytes{};
    unsigned char length = 0;
};

// Handles U+0080 to U+FFFF only, which covers the whole code page; ASCII would get an overlong
// two-byte form. Byte 0xE4 is U+00E4 and gives C3 A4, while byte 0x80 is U+20AC and gives E2 82
// AC.
constexpr Utf8Form Encode(char32_t c) {
    Utf8Form form;
    if (c < 0x800) {
        form.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0};
        form.length = 2;
    } else {
        form.bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (c & 0x3F))};
        form.length = 3;
    }
    return form;
}

constexpr std::array<Utf8Form, 128> kUtf8Forms = [] {
    std::array<Utf8Form, 128> forms{};
    // The counter is wider than a byte: an unsigned char would wrap from 0xFF to 0 and the loop
    // would never end.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        forms[byte - 0x80] = Encode(CharacterOf(static_cast<unsigned char>(byte)));
    }
    return forms;
}();

constexpr char kReplacement = '?';

// U+20AC sits at index 0 and so gives 0x80. U+0080 itself is not in the table and becomes "?".
char ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
    }
    return kReplacement;
}

}  // namespace

void AppendAsUtf8(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Tool-data files are nearly all ASCII: copy runs of it in one go.
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        out.append(bytes.data() + i, run - i);
        if (run == bytes.size()) return;
        // The run stopped at a byte of 0x80 or more, so the index lies within 0 to 127.
        const Utf8Form& form = kUtf8Forms[static_cast<unsigned char>(bytes[run]) - 0x80];
        out.append(form.bytes.data(), form.length);
        i = run + 1;
    }
}

void AppendAsCp1252(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t run = i;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
        out.append(utf8.data() + i, run - i);
        if (run == utf8.size()) return;
        char32_t c = 0;
        const std::size_t length = utf8::Decode(utf8, run, c);
        out += length == 0 ? kReplacement : ByteOf(c);
        // A length of 0 marks a byte that could not be decoded; stepping over just that one keeps
        // the loop moving and lets decoding resume at the next byte.
        i = run + (length == 0 ? 1 : length);
    }
}

}  // namespace kestwick::cp1252
