// Fuzz target of the number texts of tool data: any bytes as a number in
// either decimal convention. Conversions either give a value or fail with
// error 13 or 6; a value written as text reads back to the same text
// (for normal numbers: subnormal ones hold fewer than 15 digits), and the
// shortcuts for plain decimals and whole numbers agree with the general
// conversion.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kestwick/base/Error.h>
#include "common/Numbers.h"

namespace {

using namespace kestwick;

void CheckRoundTrip(std::string_view text, std::string_view separator) {
    const std::optional<double> value = ParseNumber(text, separator);
    if (!value || !std::isfinite(*value) || (*value != 0 && std::fabs(*value) < DBL_MIN)) return;
    const std::string written = DoubleToText(*value, separator);
    const std::optional<double> again = ParseNumber(written, separator);
    if (!again || DoubleToText(*again, separator) != written) std::abort();
}

// The shortcut of the reader must give exactly what the general conversion
// gives, for every text it takes.
void CheckPlainDecimalText(std::string_view text, std::string_view separator) {
    std::string shortcut;
    if (!PlainDecimalText(text, separator, shortcut)) return;
    std::string localized(text);
    if (const std::size_t dot = localized.find('.'); dot != std::string::npos) localized.replace(dot, 1, separator);
    const std::optional<double> value = ParseNumber(localized, separator);
    if (!value || DoubleToText(*value, separator) != shortcut) std::abort();
}

// The whole-number shortcut of the locale's conversion gives exactly what
// the general conversion gives, the sign of zero included.
void CheckLocaleShortcut(std::string_view text) {
    const std::optional<double> shortcut = ParseLocaleNumber(text);
    const std::optional<double> general = ParseNumber(text, LocaleDecimalSeparator());
    if (shortcut.has_value() != general.has_value()) std::abort();
    if (shortcut && (*shortcut != *general || std::signbit(*shortcut) != std::signbit(*general))) std::abort();
}

template <class Convert>
void CheckConversion(Convert convert) {
    try {
        convert();
    } catch (const Error& error) {
        if (error.number != err::kTypeMismatch && error.number != err::kOverflow) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(text, ".");
    CheckRoundTrip(text, ",");
    CheckPlainDecimalText(text, ".");
    CheckPlainDecimalText(text, ",");
    CheckLocaleShortcut(text);
    CheckConversion([&] { TextToInt16(text); });
    CheckConversion([&] { TextToByte(text); });
    CheckConversion([&] { TextToInt32(text); });
    CheckConversion([&] { TextToDouble(text); });
    if (const std::optional<double> value = ParseNumber(text, ".")) ToHundredths(*value);
    return 0;
}
