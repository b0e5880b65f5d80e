#include "common/Numbers.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <kestwick/base/Error.h>
#include "base/Text.h"

namespace kestwick {

namespace {

constexpr int32_t kHundredthsOutOfRange = 999999999;

// The environment's LC_NUMERIC separator. The environment does not change
// while the process runs, so it is resolved once; the process's own locale
// is never switched to read it.
std::string_view EnvironmentSeparator() {
    static const std::string separator = [] {
        std::string text = ".";
        if (const locale_t environment = newlocale(LC_NUMERIC_MASK, "", locale_t{})) {
            const char* radix = nl_langinfo_l(RADIXCHAR, environment);
            if (radix != nullptr && *radix != '\0') text = radix;
            freelocale(environment);
        }
        return text;
    }();
    return separator;
}

// The separator of the locale the calling thread works in. A locale that a
// thread installed with uselocale wins over the environment's; asking it is
// two lookups, so it is not cached (a freed locale's handle may be reused
// for another one).
std::string_view CurrentSeparator() {
    const locale_t threadLocale = uselocale(locale_t{});
    if (threadLocale != LC_GLOBAL_LOCALE) {
        const char* radix = nl_langinfo_l(RADIXCHAR, threadLocale);
        if (radix != nullptr && *radix != '\0') return radix;
    }
    return EnvironmentSeparator();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the pieces of a number text lie: [intBegin, intEnd) and
// [fracBegin, fracEnd) hold the mantissa's digits, [expBegin, expEnd) the
// exponent's digits.
struct NumberText {
    bool negative = false;
    std::size_t intBegin = 0, intEnd = 0;
    std::size_t fracBegin = 0, fracEnd = 0;
    bool hasExponent = false;
    bool exponentNegative = false;
    std::size_t expBegin = 0, expEnd = 0;
};

std::optional<NumberText> Scan(std::string_view text, std::string_view separator) {
    NumberText parts;
    std::size_t i = 0;
    const auto skipDigits = [&] {
        while (i < text.size() && text::IsDigit(text[i])) ++i;
    };
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
    parts.intBegin = i;
    skipDigits();
    parts.intEnd = parts.fracBegin = parts.fracEnd = i;
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
        i += separator.size();
        parts.fracBegin = i;
        skipDigits();
        parts.fracEnd = i;
    }
    if (parts.intEnd == parts.intBegin && parts.fracEnd == parts.fracBegin) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        parts.hasExponent = true;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) parts.exponentNegative = text[i++] == '-';
        parts.expBegin = i;
        skipDigits();
        parts.expEnd = i;
        if (parts.expEnd == parts.expBegin) return std::nullopt;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    return parts;
}

// For a text that from_chars finds out of range: whether it is too large
// (true) or too small (false). Decided by the decimal exponent of its first
// significant digit; out-of-range values lie hundreds of decades from 1.
bool IsTooLarge(std::string_view text, const NumberText& parts) {
    long long exponent = 0;
    for (std::size_t i = parts.expBegin; i < parts.expEnd; ++i) {
        exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
    }
    if (parts.exponentNegative) exponent = -exponent;
    long long lead = 0;
    std::size_t i = parts.intBegin;
    while (i < parts.intEnd && text[i] == '0') ++i;
    if (i < parts.intEnd) {
        lead = static_cast<long long>(parts.intEnd - i);
    } else {
        std::size_t j = parts.fracBegin;
        while (j < parts.fracEnd && text[j] == '0') ++j;
        lead = -static_cast<long long>(j - parts.fracBegin);
    }
    return lead + exponent > 0;
}

// The value of a scanned text. The pieces are copied as "int.frac" plus
// "e-exp" for from_chars, which reads the "C" form whatever the locale.
double Convert(std::string_view text, const NumberText& parts) {
    const std::size_t length =
        (parts.intEnd - parts.intBegin) + 1 + (parts.fracEnd - parts.fracBegin) + 2 + (parts.expEnd - parts.expBegin);
    std::array<char, 64> small;
    std::string large;
    char* const begin = length <= small.size() ? small.data() : (large.resize(length), large.data());
    char* out = begin;
    const auto copy = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) *out++ = text[k];
    };
    copy(parts.intBegin, parts.intEnd);
    *out++ = '.';
    copy(parts.fracBegin, parts.fracEnd);
    if (parts.hasExponent) {
        *out++ = 'e';
        if (parts.exponentNegative) *out++ = '-';
        copy(parts.expBegin, parts.expEnd);
    }
    double value = 0.0;
    const auto result = std::from_chars(begin, out, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = IsTooLarge(text, parts) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return parts.negative ? -value : value;
}

// The value rounded half to even, nothing when it is not finite or the
// rounded value lies outside Int.
template <class Int>
std::optional<Int> RoundInRange(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // nearbyint rounds in the current mode, which is to-nearest-even.
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::nullopt;
    }
    return static_cast<Int>(rounded);
}

template <class Int>
Int RoundTo(double value) {
    const std::optional<Int> rounded = RoundInRange<Int>(value);
    if (!rounded) ThrowError(err::kOverflow);
    return *rounded;
}

double RequireNumber(std::string_view text) {
    const std::optional<double> value = ParseLocaleNumber(text);
    if (!value) ThrowError(err::kTypeMismatch);
    return *value;
}

}  // namespace

std::string LocaleDecimalSeparator() { return std::string(CurrentSeparator()); }

// Most number texts of tool data are whole numbers of a few digits: an
// optional sign and at most 15 digits are exact in a double, and need
// neither the locale's separator nor the general conversion.
std::optional<double> ParseLocaleNumber(std::string_view text) {
    constexpr std::size_t kExactDigits = 15;
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = !text.empty() && (negative || text.front() == '+') ? text.substr(1) : text;
    if (!digits.empty() && digits.size() <= kExactDigits &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return text::IsDigit(c); })) {
        int64_t value = 0;
        for (const char c : digits) value = value * 10 + (c - '0');
        const auto exact = static_cast<double>(value);
        return negative ? -exact : exact;
    }
    return ParseNumber(text, CurrentSeparator());
}

// A number too large for a double gives an infinite value, one too small
// gives zero, so that the conversions below can tell overflow from "no
// number".
std::optional<double> ParseNumber(std::string_view text, std::string_view decimalSeparator) {
    const std::optional<NumberText> parts = Scan(text, decimalSeparator);
    if (!parts) return std::nullopt;
    return Convert(text, *parts);
}

double TextToDouble(std::string_view text) {
    const double value = RequireNumber(text);
    if (!std::isfinite(value)) ThrowError(err::kOverflow);
    return value;
}

int16_t TextToInt16(std::string_view text) { return RoundToInt16(RequireNumber(text)); }
int32_t TextToInt32(std::string_view text) { return RoundToInt32(RequireNumber(text)); }
uint8_t TextToByte(std::string_view text) { return RoundToByte(RequireNumber(text)); }

int16_t RoundToInt16(double value) { return RoundTo<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundTo<int32_t>(value); }
uint8_t RoundToByte(double value) { return RoundTo<uint8_t>(value); }

std::string DoubleToText(double value) { return DoubleToText(value, CurrentSeparator()); }

std::string DoubleToText(double value, std::string_view decimalSeparator) {
    if (value == 0.0) return "0";  // also negative zero
    // Precision 15 in general format switches to an exponent below 1E-4
    // and from 1E+15 on, and drops trailing zeros; its exponent already has
    // at least two digits.
    std::array<char, 32> buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 15);
    std::string text;
    text.reserve(static_cast<std::size_t>(result.ptr - buffer.data()) + decimalSeparator.size());
    for (const char* c = buffer.data(); c != result.ptr; ++c) {
        if (*c == '.') {
            text += decimalSeparator;
        } else {
            text += *c == 'e' ? 'E' : *c;
        }
    }
    return text;
}

bool PlainDecimalText(std::string_view text, std::string_view decimalSeparator, std::string& out) {
    constexpr std::size_t kExactDigits = 15;      // a double keeps any 15 of them
    constexpr std::size_t kMaxFractionZeros = 3;  // 0.0001 is still plain
    // A separator that is empty or begins with a digit would merge with
    // the digits around it when the text is read.
    if (decimalSeparator.empty() || text::IsDigit(decimalSeparator.front())) return false;
    std::size_t i = 0;
    const auto skipDigits = [&] {
        while (i < text.size() && text::IsDigit(text[i])) ++i;
    };
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (negative || text.front() == '+')) ++i;
    const std::size_t wholeBegin = i;
    skipDigits();
    std::string_view whole = text.substr(wholeBegin, i - wholeBegin);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionBegin = ++i;
        skipDigits();
        fraction = text.substr(fractionBegin, i - fractionBegin);
    }
    if (i != text.size() || (whole.empty() && fraction.empty())) return false;

    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (whole.empty() && fraction.empty()) {
        out = "0";  // also negative zero
        return true;
    }
    // Counted from the first digit that is not zero; the zeros that end the
    // whole part count too, which only makes the check stricter.
    const std::size_t leadingZeros = whole.empty() ? fraction.find_first_not_of('0') : 0;
    if (leadingZeros > kMaxFractionZeros || whole.size() + fraction.size() - leadingZeros > kExactDigits) {
        return false;
    }
    out.clear();
    if (negative) out += '-';
    if (whole.empty()) {
        out += '0';
    } else {
        out += whole;
    }
    if (!fraction.empty()) {
        out += decimalSeparator;
        out += fraction;
    }
    return true;
}

int32_t ToHundredths(double value) { return RoundInRange<int32_t>(value * 100.0).value_or(kHundredthsOutOfRange); }

}  // namespace kestwick
