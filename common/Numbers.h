// Text-to-number and number-to-text conversions of tool data.
//
// Numbers are read in the user's locale: the process's LC_NUMERIC as the
// environment sets it, or the locale a thread installed with uselocale.
// Accepted: surrounding blanks (spaces, tabs), an optional sign, digits
// with at most one decimal separator of the locale, an optional exponent
// (E or e, optional sign, digits). No digit grouping. Conversions
// to integers round halves to the even neighbour. A text that is no number
// fails with error 13, a value out of the target's range with 6.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestwick {

// The decimal separator of the user's locale ("." or "," mostly).
std::string LocaleDecimalSeparator();

// Parses a number in the user's locale; nothing when the text is none. A
// number beyond the range of double gives an infinite value (TextToDouble
// then fails with 6), one too close to zero gives zero.
std::optional<double> ParseLocaleNumber(std::string_view text);
// The same with an explicit decimal separator.
std::optional<double> ParseNumber(std::string_view text, std::string_view decimalSeparator);

double TextToDouble(std::string_view text);  // 13
int16_t TextToInt16(std::string_view text);  // 13, 6
int32_t TextToInt32(std::string_view text);  // 13, 6
uint8_t TextToByte(std::string_view text);   // 13, 6

// Rounds half to even into the target's range; 6 outside it or not finite.
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);
uint8_t RoundToByte(double value);

// At most 15 significant digits, no trailing zeros; plain from 1E-4 up to
// below 1E+15, otherwise with an exponent "E+NN"/"E-NN"; negative zero is
// "0". Uses the locale's decimal separator, no grouping. Values that are
// not finite are written as std::to_chars writes them ("inf", "nan").
std::string DoubleToText(double value);
std::string DoubleToText(double value, std::string_view decimalSeparator);

// A shortcut for DoubleToText(*ParseNumber(text', decimalSeparator),
// decimalSeparator), where text' is the text with its "." written as the
// separator, taken without converting: the text is an optional sign,
// digits and at most one "." (no blanks, no exponent), the value has at
// most 15 significant digits and is zero or lies from 1E-4 up to below
// 1E+15. Such a value comes back from a double with exactly its digits, so
// its text is the digits without leading zeros, trailing zeros of the
// fraction and "+". True with the text in out; false, out unspecified, for
// every other text.
bool PlainDecimalText(std::string_view text, std::string_view decimalSeparator, std::string& out);

// value * 100 rounded half to even into 32 bits; 999999999 when the
// product is not finite or out of range. Never fails.
int32_t ToHundredths(double value);

}  // namespace kestwick
