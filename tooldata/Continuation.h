// The common line of a tool-data file continues the assignment before it:
// the same name and subscripts, another number and value ("$TC_DP4[1,2]=0"
// after "$TC_DP3[1,2]=120.5"). Such lines are read in place from the file's
// bytes, without the general parse, and give what ParseLine gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "tooldata/LineParser.h"

namespace kestwick {

// A continued line as the document takes it.
struct ContinuedAssignment {
    std::string_view elementName;  // the name without "$", with its number
    std::string_view text;         // as ParseLine gives it
    bool plainText = false;        // digits and "." only: nothing in it to escape
    std::size_t length = 0;        // of the line, without its LF
};

// What a line must begin with to continue an assignment: its name, one or
// two digits of a number, and its subscripts and "=" as they are written
// when plain ("[1,2]=", "[1]=", "="). None when the assignment cannot be
// continued so: its name has other characters than letters, digits and "_"
// after the "$", or ends with a digit (a digit after it would join its
// number), or is longer than kMaxNameBytes, or a subscript is negative.
class Continuation {
public:
    static constexpr std::size_t kMaxNameBytes = 24;

    // Of the assignment of the name (with "$") and subscripts (-1: none).
    // The subscripts' text is taken as the assignment's line wrote them
    // when it was read as a plain assignment (ParsedLine::plainSubscripts):
    // the same bytes read as the same numbers, and the name's bytes are
    // known to be plain. Otherwise it is written from the numbers.
    void Set(std::string_view name, int16_t first, int16_t second, std::string_view plainSubscripts = {});

    // Reads the line at the start of the bytes, up to the first LF among
    // them, when it continues the assignment and ParseLine takes it as the
    // plain assignment of that name and those subscripts; false otherwise,
    // also for a value ParseLine refuses, and for any byte a file's reading
    // translates (CR, TAB, above 0x7F): such a line takes the general way.
    // Inline: it reads most lines of a file.
    [[gnu::always_inline]] bool Parse(std::string_view bytes, std::string_view separator, std::string& scratch,
                                      ContinuedAssignment& line) const noexcept;

private:
    // A text of up to kMaxNameBytes to compare bytes with; up to sixteen bytes
    // of it in two comparisons of words.
    class Prefix {
    public:
        void Assign(std::string_view text);
        [[gnu::always_inline]] bool At(std::string_view bytes, std::size_t pos) const {
            if (size_ <= sizeof words_ && bytes.size() - pos >= sizeof words_) {
                std::array<uint64_t, 2> words;
                std::memcpy(words.data(), bytes.data() + pos, sizeof words);
                return ((words[0] & masks_[0]) ^ words_[0]) == 0 && ((words[1] & masks_[1]) ^ words_[1]) == 0;
            }
            return bytes.substr(pos, size_) == text();
        }
        std::string_view text() const { return {text_.data(), size_}; }
        std::size_t size() const { return size_; }

    private:
        std::array<char, kMaxNameBytes> text_{};
        std::size_t size_ = 0;
        // The first sixteen bytes of the text, and which of them count.
        std::array<uint64_t, 2> words_{};
        std::array<uint64_t, 2> masks_{};
    };

    // The bytes of a value: the LF that ends it, the bytes that make the
    // line take the general way (control characters, including CR and TAB,
    // which the reading translates, bytes above 0x7F, and ";", which begins
    // a comment), digits, ".", and the others.
    enum ValueByte : uint8_t { kOtherByte, kDigitByte, kDotByte, kLineEnd, kNotPlain };
    static constexpr std::array<uint8_t, 256> kValueByteOf = [] {
        std::array<uint8_t, 256> classes{};
        for (std::size_t c = 0; c < 0x20; ++c) classes[c] = kNotPlain;
        for (std::size_t c = 0x80; c < classes.size(); ++c) classes[c] = kNotPlain;
        for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = kDigitByte;
        classes['.'] = kDotByte;
        classes['\n'] = kLineEnd;
        classes[';'] = kNotPlain;
        return classes;
    }();
    static constexpr unsigned kDigitsOnly = 1U << kDigitByte;
    static constexpr unsigned kDigitsAndDot = kDigitsOnly | 1U << kDotByte;
    static constexpr std::size_t kExactDigits = 15;  // of a number a double keeps

    // The value's text when it is the value itself, as for most numbers,
    // told from the classes of its bytes without a conversion; otherwise
    // ValueText's (throws as it does).
    [[gnu::always_inline]] static std::string_view TextOf(std::string_view value, unsigned seen,
                                                          std::string_view separator, std::string& scratch) {
        if (seen == kDigitsOnly && value.size() <= kExactDigits && (value.front() != '0' || value.size() == 1)) {
            return value;
        }
        if (seen == kDigitsAndDot && IsPlainDecimal(value, separator)) return value;
        return ValueText(value, separator, scratch);
    }
    static bool IsPlainDecimal(std::string_view value, std::string_view separator);

    Prefix name_;
    Prefix subscripts_;
    int16_t first_ = -1;  // of subscripts_
    int16_t second_ = -1;
    bool nameContinuable_ = false;
    bool continuable_ = false;
};

// The name and subscripts are compared as bytes: equal bytes read as the
// previous line's did. The number's digits are the element's name as they
// stand, but for two with a leading zero, which the number drops.
inline bool Continuation::Parse(std::string_view bytes, std::string_view separator, std::string& scratch,
                                ContinuedAssignment& line) const noexcept {
    if (!continuable_ || bytes.size() < name_.size() || !name_.At(bytes, 0)) return false;
    std::size_t pos = name_.size();
    if (pos >= bytes.size() || !text::IsDigit(bytes[pos])) return false;
    if (++pos < bytes.size() && text::IsDigit(bytes[pos])) {
        if (bytes[pos - 1] == '0') return false;
        ++pos;
    }
    const std::size_t nameEnd = pos;
    if (bytes.size() - pos < subscripts_.size() || !subscripts_.At(bytes, pos)) return false;
    pos += subscripts_.size();
    const std::size_t valueBegin = pos;
    uint8_t kind = kNotPlain;
    unsigned seen = 0;
    while (pos < bytes.size() && (kind = kValueByteOf[static_cast<unsigned char>(bytes[pos])]) < kLineEnd) {
        seen |= 1U << kind;
        ++pos;
    }
    if (kind != kLineEnd || pos == valueBegin || bytes[pos - 1] == ' ') return false;
    try {
        line.text = TextOf({bytes.data() + valueBegin, pos - valueBegin}, seen, separator, scratch);
        line.plainText = (seen & ~kDigitsAndDot) == 0;
    } catch (...) {
        return false;
    }
    line.elementName = {bytes.data() + 1, nameEnd - 1};
    line.length = pos;
    return true;
}

}  // namespace kestwick
