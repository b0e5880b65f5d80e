/*
 * Turns raw XML bytes into UTF-8 text. A byte-order mark decides the encoding by itself; the XML
 * declaration is read only when there is none. UTF-8 input is checked and handed back as a view of
 * the caller's bytes, while the other encodings are rewritten into the caller's string. The result
 * therefore stays valid only as long as the buffer it points into.
 */
#include "xmldom/XmlEncoding.h"

#include <cstdint>

#include <kestwick/base/Error.h>
#include "base/Cp1252.h"
#include "base/Text.h"
#include "base/Utf8.h"

namespace kestwick::xmldom {

namespace {

enum class Encoding { Utf8, Latin1, Cp1252 };

[[noreturn]] void RefuseByte(std::size_t offset) {
    ThrowError(err::kInvalidArgument, "Ungültiges Zeichen an Byte " + std::to_string(offset));
}

// The value of encoding="..." in an XML declaration at the start of the
// text; empty without one.
std::string_view DeclaredEncoding(std::string_view text) {
    // The match is at byte 0, so even one blank before the declaration makes the text count as
    // undeclared.
    if (!text.starts_with("<?xml")) return {};
    const std::size_t end = text.find("?>");
    // Without a closing "?>", end is npos and substr keeps the whole text, so the search still
    // runs.
    const std::string_view declaration = text.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    std::size_t i = declaration.find_first_not_of(" \t\r\n", key + 8);
    if (i == std::string_view::npos || declaration[i] != '=') return {};
    i = declaration.find_first_not_of(" \t\r\n", i + 1);
    if (i == std::string_view::npos || (declaration[i] != '"' && declaration[i] != '\'')) return {};
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return {};
    return declaration.substr(i + 1, close - i - 1);
}

Encoding EncodingNamed(std::string_view name) {
    for (const std::string_view utf8Name : {"", "UTF-8", "UTF8", "US-ASCII", "ASCII"}) {
        if (text::EqualsIgnoringCase(name, utf8Name)) return Encoding::Utf8;
    }
    for (const std::string_view latin1 : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1"}) {
        if (text::EqualsIgnoringCase(name, latin1)) return Encoding::Latin1;
    }
    for (const std::string_view windows : {"WINDOWS-1252", "CP1252"}) {
        if (text::EqualsIgnoringCase(name, windows)) return Encoding::Cp1252;
    }
    ThrowError(err::kInvalidArgument, "Kodierung nicht unterstützt: " + std::string(name));
}

std::string_view DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    const auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    out.reserve(bytes.size());
    std::size_t i = 2;  // after the byte-order mark
    while (i < bytes.size()) {
        // An odd byte count leaves half a unit at the end; this check also keeps unitAt within the
        // view.
        if (bytes.size() - i < 2) RefuseByte(i);
        char32_t c = unitAt(i);
        // A low surrogate is valid only as the second half of a pair, which the branch below
        // consumes.
        if (c >= 0xDC00 && c <= 0xDFFF) RefuseByte(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (bytes.size() - i < 4) RefuseByte(i);
            const char32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) RefuseByte(i);
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        utf8::Append(out, c);
        i += 2;
    }
    return out;
}

}  // namespace

std::string_view DecodeXmlInput(std::string_view bytes, std::string& out) {
    // The bytes must not view out itself, as its content is dropped here.
    out.clear();
    if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes, false, out);
    if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes, true, out);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        // The mark was cut off, so 3 is added back to count from the start of the input.
        if (const std::size_t bad = utf8::FirstInvalid(bytes); bad != std::string_view::npos) RefuseByte(bad + 3);
        return bytes;
    }
    switch (EncodingNamed(DeclaredEncoding(bytes))) {
    case Encoding::Utf8:
        if (const std::size_t bad = utf8::FirstInvalid(bytes); bad != std::string_view::npos) RefuseByte(bad);
        return bytes;
    case Encoding::Latin1:
        out.reserve(bytes.size());
        // Latin-1 byte values equal their code points: E9 becomes U+00E9, written as C3 A9. The
        // cast keeps bytes from 0x80 up from turning negative where char is signed.
        for (const char c : bytes) utf8::Append(out, static_cast<unsigned char>(c));
        return out;
    case Encoding::Cp1252: cp1252::AppendAsUtf8(out, bytes); return out;
    }
    return bytes;
}

}  // namespace kestwick::xmldom
