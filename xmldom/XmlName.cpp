// The Name production of XML 1.0 (fifth edition): which characters may
// begin a name and which may follow.
#include <array>
#include <cstdint>
#include <utility>

#include <kestwick/xmldom/XmlDom.h>
#include "base/Utf8.h"
#include "xmldom/XmlName.h"

namespace kestwick::xmldom {

namespace {

using Range = std::pair<char32_t, char32_t>;

constexpr std::array<Range, 16> kStartRanges = {{
    {':', ':'},
    {'A', 'Z'},
    {'_', '_'},
    {'a', 'z'},
    {0xC0, 0xD6},
    {0xD8, 0xF6},
    {0xF8, 0x2FF},
    {0x370, 0x37D},
    {0x37F, 0x1FFF},
    {0x200C, 0x200D},
    {0x2070, 0x218F},
    {0x2C00, 0x2FEF},
    {0x3001, 0xD7FF},
    {0xF900, 0xFDCF},
    {0xFDF0, 0xFFFD},
    {0x10000, 0xEFFFF},
}};

constexpr std::array<Range, 6> kFollowRanges = {{
    {'-', '-'},
    {'.', '.'},
    {'0', '9'},
    {0xB7, 0xB7},
    {0x300, 0x36F},
    {0x203F, 0x2040},
}};

template <std::size_t N>
constexpr bool InRanges(const std::array<Range, N>& ranges, char32_t c) {
    for (const auto& [low, high] : ranges) {
        if (c >= low && c <= high) return true;
    }
    return false;
}

constexpr bool IsNameStart(char32_t c) { return InRanges(kStartRanges, c); }
constexpr bool IsNameChar(char32_t c) { return IsNameStart(c) || InRanges(kFollowRanges, c); }

// The ASCII part of the production, looked up in one step: tool-data names
// are ASCII, and the reader checks one per group.
constexpr std::array<uint8_t, 128> kAsciiClass = [] {
    std::array<uint8_t, 128> classes{};  // 0: no name character, 1: follows only, 2: may start
    for (char32_t c = 0; c < 128; ++c) {
        classes[c] = IsNameStart(c) ? 2 : InRanges(kFollowRanges, c) ? 1 : 0;
    }
    return classes;
}();

}  // namespace

bool IsXmlName(std::string_view name) {
    if (name.empty()) return false;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            const uint8_t kind = kAsciiClass[byte];
            if (kind == 0 || (i == 0 && kind == 1)) return false;
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = utf8::Decode(name, i, c);
        if (length == 0 || !(i == 0 ? IsNameStart(c) : IsNameChar(c))) return false;
        i += length;
    }
    return true;
}

}  // namespace kestwick::xmldom
