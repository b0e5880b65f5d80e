// Fuzz target of the number texts of tool data: any bytes as a number in
// either decimal convention. Conversions either give a value or fail with
// error 13 or 6; a value written as text reads back to the same text
// (for normal numbers: subnormal ones hold fewer than 15 digits).
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Numbers.h"
#include "host/Error.h"

namespace {

using namespace kestwick;

void CheckRoundTrip(std::string_view text, std::string_view separator) {
    const std::optional<double> value = ParseNumber(text, separator);
    if (!value || !std::isfinite(*value) || (*value != 0 && std::fabs(*value) < DBL_MIN)) return;
    const std::string written = DoubleToText(*value, separator);
    const std::optional<double> again = ParseNumber(written, separator);
    if (!again || DoubleToText(*again, separator) != written) std::abort();
}

template <class Convert>
void CheckConversion(Convert convert) {
    try {
        convert();
    } catch (const Error& error) {
        if (error.number != err::TypeMismatch && error.number != err::Overflow) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(text, ".");
    CheckRoundTrip(text, ",");
    CheckConversion([&] { TextToInt16(text); });
    CheckConversion([&] { TextToByte(text); });
    CheckConversion([&] { TextToInt32(text); });
    CheckConversion([&] { TextToDouble(text); });
    if (const std::optional<double> value = ParseNumber(text, ".")) ToHundredths(*value);
    return 0;
}
