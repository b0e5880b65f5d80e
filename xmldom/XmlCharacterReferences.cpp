/*
 * Scans XML text once from front to back, stopping at each "&" or "<". Comments, CDATA sections
 * and processing instructions are jumped over whole; a numeric reference elsewhere is computed and
 * tested against the characters XML 1.0 allows. Only a well-formed reference to a forbidden
 * character throws.
 */
#include "xmldom/XmlCharacterReferences.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <kestwick/base/Error.h>
#include "base/Text.h"

namespace kestwick::xmldom {

namespace {

// Char of XML 1.0: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF].
bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

int DigitValue(char c, bool hex) {
    if (text::IsDigit(c)) return c - '0';
    const char lower = text::ToLowerAscii(c);
    return hex && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// After "<" at i: the end of a comment, CDATA section or processing
// instruction starting there, or i + 1 for anything else.
std::size_t SkipMarkup(std::string_view text, std::size_t i) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSections = {
        {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}}};
    for (const auto& [open, close] : kSections) {
        if (!text.substr(i).starts_with(open)) continue;
        // The search starts behind the opening, so that the dashes of "<!-->" do not close it. A
        // section without end skips to the end of the text, which ends the scan.
        const std::size_t end = text.find(close, i + open.size());
        return end == std::string_view::npos ? text.size() : end + close.size();
    }
    // Only the "<" of a tag is passed, so references in its attribute values are still checked.
    return i + 1;
}

// Checks the reference at i ("&#..."); malformed ones are left to the parser.
void CheckReference(std::string_view text, std::size_t i) {
    std::size_t j = i + 2;
    // Only a small x marks hexadecimal: "&#X41;" has no digits here and goes to the parser.
    const bool hex = j < text.size() && text[j] == 'x';
    if (hex) ++j;
    constexpr std::uint32_t kBeyond = 0x110000;
    std::uint32_t value = 0;
    const std::size_t digits = j;
    for (int digit = 0; j < text.size() && (digit = DigitValue(text[j], hex)) >= 0; ++j) {
        // Once past the last character the value stays at kBeyond, so a long run of digits cannot
        // wrap round to an allowed one.
        value = value >= kBeyond ? kBeyond : value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (j == digits || j >= text.size() || text[j] != ';' || IsXmlChar(value)) return;
    ThrowError(err::kInvalidArgument, "XML-Text fehlerhaft: Zeichenreferenz " +
                                          text::EscapeControls(text.substr(i, j + 1 - i).substr(0, 40)) +
                                          " nicht erlaubt (Byte " + std::to_string(i) + ")");
}

}  // namespace

void CheckCharacterReferences(std::string_view text) {
    for (std::size_t i = text.find_first_of("&<"); i != std::string_view::npos; i = text.find_first_of("&<", i)) {
        if (text[i] == '<') {
            i = SkipMarkup(text, i);
            continue;
        }
        if (text.substr(i + 1).starts_with('#')) CheckReference(text, i);
        ++i;
    }
}

}  // namespace kestwick::xmldom
