/*
 * Pins the conversions between text and numbers: reading with a given separator or that of the
 * thread's locale, rounding to integer types, writing with up to 15 significant digits, and a
 * shortcut for plain decimals. ParseNumber gives an empty optional for text that is no number, and
 * infinity or zero for values beyond the range of a double; the TextTo functions turn the first
 * into a type mismatch and infinity into an overflow. PlainDecimalText is measured against the
 * long way through ParseNumber and DoubleToText, so a change to either of those also changes what
 * its tests demand.
 */
#include "common/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <kestwick/base/Error.h>
#include "tests/support/ErrorNumber.h"
#include "tests/support/ThreadLocale.h"

namespace kestwick {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using test::ErrorNumberOf;

struct ParseCase {
    const char* text;
    const char* separator;
    // Empty when the text must be refused, which differs from a text that reads as 0.
    std::optional<double> expected;
};

TEST(ParseNumber, AcceptsBlanksSignSeparatorAndExponentOnly) {
    const ParseCase cases[] = {
        {"120.5", ".", 120.5},
        {"  -1.5E+2 ", ".", -150.0},
        {"\t+7\t", ".", 7.0},
        {"1e3", ".", 1000.0},
        {"2.5e-1", ".", 0.25},
        {".5", ".", 0.5},
        {"5.", ".", 5.0},
        {"007", ".", 7.0},
        {"120,5", ",", 120.5},
        {"1,5E-1", ",", 0.15},
        {"1\xD9\xAB"
         "5",
         "\xD9\xAB", 1.5},  // a separator of more than one byte
        {"", ".", std::nullopt},
        {"   ", ".", std::nullopt},
        {"abc", ".", std::nullopt},
        {"1,5", ".", std::nullopt},  // no digit grouping, no foreign separator
        {"1.5", ",", std::nullopt},
        {"1.000,5", ",", std::nullopt},
        {"1 000", ".", std::nullopt},
        {"1.5.", ".", std::nullopt},
        {".", ".", std::nullopt},
        {"+", ".", std::nullopt},
        {"--1", ".", std::nullopt},
        {"1e", ".", std::nullopt},
        {"1e+", ".", std::nullopt},
        {"E5", ".", std::nullopt},
        {"1e5.5", ".", std::nullopt},
        {"12x", ".", std::nullopt},
        {"0x10", ".", std::nullopt},
        {"inf", ".", std::nullopt},
        {"nan", ".", std::nullopt},
        {"1\n", ".", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\" with \"" + c.separator + "\"");
        EXPECT_EQ(ParseNumber(c.text, c.separator), c.expected);
    }
}

TEST(ParseNumber, TellsTooLargeFromTooSmall) {
    EXPECT_EQ(ParseNumber("1e400", "."), kInf);
    EXPECT_EQ(ParseNumber("-1e400", "."), -kInf);
    // The exponent alone would fit, but the mantissa lifts the value to about 1.2e310, above the
    // largest double of about 1.8e308.
    EXPECT_EQ(ParseNumber("123456e305", "."), kInf);
    EXPECT_EQ(ParseNumber("1e-400", "."), 0.0);
    EXPECT_EQ(ParseNumber("0.0001e-330", "."), 0.0);
    // This is 1e-327, below the smallest positive double of about 4.9e-324. The mantissa is above
    // 1 and the result is still zero, so the mantissa's size alone does not tell too large from
    // too small.
    EXPECT_EQ(ParseNumber("1000e-330", "."), 0.0);
    // A long mantissa does not fit the converter's small buffer.
    EXPECT_EQ(ParseNumber("1" + std::string(99, '0') + ".5", "."), 1e99);
}

TEST(TextToNumber, RoundsHalfToEvenAndRejectsRange) {
    const test::ThreadLocale classic("C");  // whatever the environment's locale
    EXPECT_EQ(TextToInt16("2.5"), 2);
    EXPECT_EQ(TextToInt16("3.5"), 4);
    EXPECT_EQ(TextToInt16("-2.5"), -2);
    // Halfway between -32769 and -32768 the even neighbour wins, and it is just in range. At the
    // upper end 32767.5 goes to the even 32768 and overflows.
    EXPECT_EQ(TextToInt16("-32768.5"), -32768);
    EXPECT_EQ(TextToInt16("32767.4"), 32767);
    EXPECT_EQ(TextToInt32("2147483647.4"), 2147483647);
    EXPECT_EQ(TextToByte("255"), 255);
    // Rounding comes before the range check: -0.5 becomes 0 and fits a byte, while -0.6 becomes -1
    // and does not.
    EXPECT_EQ(TextToByte("-0.5"), 0);
    EXPECT_EQ(TextToDouble(" 1.25 "), 1.25);

    EXPECT_EQ(ErrorNumberOf([] { TextToInt16("32767.5"); }), err::kOverflow);  // rounds to 32768
    EXPECT_EQ(ErrorNumberOf([] { TextToInt16("-32769"); }), err::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { TextToInt32("2147483647.5"); }), err::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { TextToByte("256"); }), err::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { TextToByte("-0.6"); }), err::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { TextToDouble("1e400"); }), err::kOverflow);
    EXPECT_EQ(ErrorNumberOf([] { TextToInt32("1e400"); }), err::kOverflow);

    EXPECT_EQ(ErrorNumberOf([] { TextToInt16(""); }), err::kTypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { TextToInt32("abc"); }), err::kTypeMismatch);
    // Refused under the C locale installed above; with the German locale of the last test the
    // comma is the separator and "2,5" is read.
    EXPECT_EQ(ErrorNumberOf([] { TextToDouble("1,5"); }), err::kTypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { TextToByte(" "); }), err::kTypeMismatch);
}

TEST(RoundToInteger, RefusesValuesThatAreNotFinite) {
    // NaN compares false with both limits, so a range check that merely asks "too small or too
    // large?" would let it through.
    for (const double value : {kInf, -kInf, std::nan("")}) {
        EXPECT_EQ(ErrorNumberOf([&] { RoundToInt16(value); }), err::kOverflow);
        EXPECT_EQ(ErrorNumberOf([&] { RoundToInt32(value); }), err::kOverflow);
        EXPECT_EQ(ErrorNumberOf([&] { RoundToByte(value); }), err::kOverflow);
    }
}

// The form is chosen after rounding to 15 digits, which is why 999999999999999.9 turns into 1E+15
// while 999999999999999 stays plain. Trailing zeros are dropped, so 0.1 + 0.2 gives "0.3" although
// the sum is not exactly that double. Negative zero loses its sign, and the exponent has at least
// two digits.
TEST(DoubleToText, PlainBetweenTenToTheMinusFourAndFifteenOtherwiseExponent) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {120.5, "120.5"},
        {-150.0, "-150"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e-4, "0.0001"},
        {1e-5, "1E-05"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E+15"},  // rounds to 16 digits
        {1e15, "1E+15"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {-2.5e-7, "-2.5E-07"},
        {1e100, "1E+100"},
        {1.5e-300, "1.5E-300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DoubleToText(c.value, "."), c.expected);
    }
    EXPECT_EQ(DoubleToText(-1.5e-7, ","), "-1,5E-07");
}

TEST(DoubleToText, ReadsBackInTheSameLocale) {
    for (const char* separator : {".", ","}) {
        for (const double value : {120.5, -0.001, 1e-5, 123456789012345678.0, 1e300, 12.3456789012345}) {
            const std::string text = DoubleToText(value, separator);
            const std::optional<double> back = ParseNumber(text, separator);
            ASSERT_TRUE(back) << text;
            // Fifteen digits do not carry a double exactly, so equality would be too strict.
            // 123456789012345678 comes back as 123456789012346000, off by about 320 where about
            // 1235 is allowed.
            EXPECT_NEAR(*back, value, std::abs(value) * 1e-14) << text;
        }
    }
}

// What the shortcut must give: the text DoubleToText writes for the value
// ParseNumber reads, the "." of the text written as the separator.
std::string ConvertedText(std::string text, const std::string& separator) {
    // PlainDecimalText expects a "." in its input whatever the separator, but ParseNumber accepts
    // the separator alone, so the point is exchanged first. With ",", "1.50" becomes "1,50", is
    // read as 1.5 and written as "1,5".
    if (const std::size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, separator);
    const std::optional<double> value = ParseNumber(text, separator);
    // No conversion writes this text, so a shortcut that takes what the parser refuses fails the
    // comparison.
    if (!value) return "(no number)";
    return DoubleToText(*value, separator);
}

TEST(PlainDecimalText, GivesWhatTheConversionGivesOrDeclines) {
    const struct {
        const char* text;
        // False means that the shortcut leaves the text to the conversion, not that it is no
        // number: ParseNumber reads "1e5" and " 1", which are both declined here.
        bool taken;
    } cases[] = {
        {"007", true},
        {"1.50", true},
        {"-120.50", true},
        {"-0", true},
        {"-0.0", true},
        {"000.000", true},
        {"+3", true},
        {".5", true},
        {"-.5", true},
        {"5.", true},
        {"0.0001", true},
        {"-0.0001", true},
        {"0.000123456789012345", true},
        {"0.123456789012345", true},
        {"12345678901234.5", true},
        {"123456789012345", true},
        {"100000000000000.000", true},
        {"999999999999999", true},
        {"0.00001", false},  // exponent form
        {"0.0000", true},
        {"1234567890123456", false},  // 16 digits
        {"1000000000000000", false},  // 1E+15
        {"0.1234567890123456", false},
        {"1e5", false},
        {"1E5", false},
        {" 1", false},
        {"1 ", false},
        {"1,5", false},
        {"", false},
        {".", false},
        {"+", false},
        {"-", false},
        {"+-1", false},
        {"1.2.3", false},
        {"0x10", false},
    };
    for (const std::string separator : {".", ","}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " with " + separator);
            // The leftover shows up in the comparison if the shortcut appends to the text or
            // leaves it as it was.
            std::string text = "stale";
            ASSERT_EQ(PlainDecimalText(c.text, separator, text), c.taken);
            if (c.taken) {
                EXPECT_EQ(text, ConvertedText(c.text, separator));
            }
        }
    }
}

// Texts around the limits of the shortcut: up to 17 digits with leading
// and trailing zeros, the point anywhere or missing, with and without sign.
TEST(PlainDecimalText, AgreesWithTheConversionOnGeneratedTexts) {
    // The fixed seed repeats the same raw sequence on each run, so a failure can be reproduced
    // with the same standard library.
    std::mt19937 random(20240611);
    const auto below = [&](int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random); };
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        // Up to three zeros in front, then 1 to 17 random digits, then up to three zeros behind.
        std::string digits(static_cast<std::size_t>(below(4)), '0');
        for (int i = below(17) + 1; i > 0; --i) digits += static_cast<char>('0' + below(10));
        digits.append(static_cast<std::size_t>(below(4)), '0');
        // Runs from 0 to the number of digits plus 1, and that last value leaves the point out.
        // For "42", 0 gives ".42", 2 gives "42." and 3 keeps "42".
        const int dot = below(static_cast<int>(digits.size()) + 2);
        if (dot <= static_cast<int>(digits.size())) digits.insert(static_cast<std::size_t>(dot), 1, '.');
        const std::string text = std::string(below(3) == 0 ? "-" : "") + digits;
        std::string shortcut;
        if (!PlainDecimalText(text, ".", shortcut)) continue;
        ++taken;
        ASSERT_EQ(shortcut, ConvertedText(text, ".")) << text;
    }
    // Declined texts are skipped without a comparison, so a shortcut that declined everything
    // would pass without this lower bound.
    EXPECT_GT(taken, 5000);
}

TEST(ToHundredths, RoundsHalfToEvenAndMarksWhatDoesNotFit) {
    const struct {
        double value;
        int32_t expected;
    } cases[] = {
        {12.5, 1250},
        {0.125, 12},
        {0.375, 38},
        {-0.125, -12},
        {0.0, 0},
        {21474836.47, 2147483647},
        {-21474836.48, -2147483647 - 1},
        {21474836.48, 999999999},
        {1e30, 999999999},
        {-1e30, 999999999},
        {kInf, 999999999},
        {std::nan(""), 999999999},
        {1e307, 999999999},  // the product itself overflows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ToHundredths(c.value), c.expected);
    }
}

TEST(LocaleNumbers, FollowTheThreadsLocale) {
    const std::string environmentSeparator = LocaleDecimalSeparator();
    {
        test::ThreadLocale german(test::kGermanLocale);
        // The skip leaves the whole test, including the final check that the first separator is
        // back.
        if (!german.Installed()) GTEST_SKIP() << test::kGermanLocale << " is not generated on this machine";
        EXPECT_EQ(LocaleDecimalSeparator(), ",");
        EXPECT_EQ(ParseLocaleNumber("120,5"), 120.5);
        EXPECT_EQ(ParseLocaleNumber("120.5"), std::nullopt);
        EXPECT_EQ(TextToInt16("2,5"), 2);
        EXPECT_EQ(ErrorNumberOf([] { TextToDouble("1.5"); }), err::kTypeMismatch);
        EXPECT_EQ(DoubleToText(120.5), "120,5");
        EXPECT_EQ(DoubleToText(1.5e-7), "1,5E-07");
        {
            // Nested on purpose: when this block ends, the German locale must return, not the one
            // the thread started with.
            test::ThreadLocale classic("C");
            EXPECT_EQ(LocaleDecimalSeparator(), ".");
            EXPECT_EQ(DoubleToText(120.5), "120.5");
        }
        EXPECT_EQ(LocaleDecimalSeparator(), ",");
    }
    EXPECT_EQ(LocaleDecimalSeparator(), environmentSeparator);
}

}  // namespace
}  // namespace kestwick
