#include "tooldata/Continuation.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "xmldom/TreeBuilder.h"

namespace kestwick {

namespace {

// The masks of the first n of sixteen bytes, for n from 0 to 16.
constexpr std::array<std::array<uint64_t, 2>, 17> kPrefixMasks = [] {
    std::array<std::array<uint64_t, 2>, 17> masks{};
    for (std::size_t n = 0; n < masks.size(); ++n) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t shift = std::endian::native == std::endian::little ? i % 8 : 7 - i % 8;
            masks[n][i / 8] |= uint64_t{0xFF} << (8 * shift);
        }
    }
    return masks;
}();

// Of a name whose bytes after the "$" are known to be plain, or else are
// looked at.
bool IsContinuableName(std::string_view name, bool plainBytes) {
    if (name.size() < 2 || name.size() > Continuation::kMaxNameBytes || name.front() != '$' ||
        text::IsDigit(name.back()))
        return false;
    if (plainBytes) return true;
    bool plain = true;
    for (const char c : name.substr(1)) plain &= kIsPlainNameByte[static_cast<unsigned char>(c)];
    return plain;
}

}  // namespace

// Copied without a call, the texts being short; the words are read from
// the copy whole and masked, whatever its bytes after the text.
void Continuation::Prefix::Assign(std::string_view text) {
    size_ = text.size();
    xmldom::detail::Put(text_.data(), text);
    static_assert(sizeof words_ <= sizeof text_);
    std::memcpy(words_.data(), text_.data(), sizeof words_);
    masks_ = kPrefixMasks[std::min(size_, sizeof words_)];
    words_[0] &= masks_[0];
    words_[1] &= masks_[1];
}

// A name that is the previous one's keeps its check; a name that fails it
// is not kept.
void Continuation::Set(std::string_view name, int16_t first, int16_t second, std::string_view plainSubscripts) {
    if (name != name_.text() || name_.size() == 0) {
        nameContinuable_ = IsContinuableName(name, !plainSubscripts.empty());
        name_.Assign(nameContinuable_ ? name : std::string_view());
    }
    continuable_ = false;
    if (!nameContinuable_ || (first < 0 && first != -1) || second < -1 || (first == -1 && second != -1)) return;
    continuable_ = true;
    // The subscripts of the previous assignment are often the same.
    if (first == first_ && second == second_ && subscripts_.size() > 0) return;
    first_ = first;
    second_ = second;
    if (!plainSubscripts.empty() && plainSubscripts.size() <= kMaxNameBytes) {
        subscripts_.Assign(plainSubscripts);
        return;
    }
    std::array<char, 16> text;
    char* out = text.data();
    if (first != -1) {
        *out++ = '[';
        out = std::to_chars(out, text.data() + text.size(), first).ptr;
        if (second != -1) {
            *out++ = ',';
            out = std::to_chars(out, text.data() + text.size(), second).ptr;
        }
        *out++ = ']';
    }
    *out++ = '=';
    subscripts_.Assign({text.data(), static_cast<std::size_t>(out - text.data())});
}

// Digits and one "." that ValueText gives back as they are, with "." as the
// separator: no leading zero but a lone one, no trailing zero, at most
// three zeros after the "." of a number below 1, and digits a double keeps.
// The value has digits and at least one "." and nothing else, so that the
// loops below end at a "." or at the last digit, which is no zero.
bool Continuation::IsPlainDecimal(std::string_view value, std::string_view separator) {
    constexpr std::size_t kMaxFractionZeros = 3;
    if (separator.size() != 1 || separator.front() != '.' || value.size() > kExactDigits + 1) return false;
    std::size_t dot = 0;
    while (value[dot] != '.') ++dot;
    if (dot == 0 || dot + 1 == value.size() || value.back() == '0') return false;
    for (std::size_t i = dot + 1; i < value.size(); ++i) {
        if (value[i] == '.') return false;
    }
    if (value.front() != '0') return true;
    if (dot != 1) return false;
    // The fraction ends with a digit that is no zero.
    std::size_t firstNonZero = dot + 1;
    while (value[firstNonZero] == '0') ++firstNonZero;
    return firstNonZero - (dot + 1) <= kMaxFractionZeros;
}

}  // namespace kestwick
