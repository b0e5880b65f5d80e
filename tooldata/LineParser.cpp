#include "tooldata/LineParser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include <kestwick/base/Error.h>
#include "base/Text.h"
#include "common/Numbers.h"

namespace kestwick {

namespace {

constexpr std::size_t kMaxBinaryDigits = 30;

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Whole numbers below 1E+15 are written as plain digits in any locale;
// that shortcut keeps them off the general conversion.
bool IsPlainInteger(double value) {
    constexpr double kPlainLimit = 1e15;
    return std::abs(value) < kPlainLimit && value == std::trunc(value);
}

std::string_view IntegerText(int64_t value, std::string& scratch) {
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    scratch.assign(digits.data(), end);
    return scratch;
}

std::string_view NumberText(double value, std::string_view separator, std::string& scratch) {
    if (IsPlainInteger(value)) return IntegerText(static_cast<int64_t>(value), scratch);
    scratch = DoubleToText(value, separator);
    return scratch;
}

// The line without the blanks around it. Compared with the blank itself:
// a search for any of a set of blanks looks up each character with memchr.
std::string_view TrimBlanks(std::string_view line) {
    const std::size_t begin = line.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return line.substr(begin, line.find_last_not_of(' ') - begin + 1);
}

// A leading block number ("N" and its digits) and the blanks around the
// line removed.
std::string_view PrepareLine(std::string_view line) {
    if (!line.empty() && line.front() == 'N') {
        line.remove_prefix(1);
        while (!line.empty() && text::IsDigit(line.front())) line.remove_prefix(1);
    }
    return TrimBlanks(line);
}

// Where the characters that decide what a prepared line is occur first,
// found in one pass over it rather than a search for each; npos for those
// it lacks.
struct Landmarks {
    std::size_t semicolon = std::string_view::npos;
    std::size_t equals = std::string_view::npos;
    std::size_t dollar = std::string_view::npos;
    bool hasControl = false;
};

// The class of each byte for FindLandmarks: an index into its positions,
// 0 for the bytes that are no landmark.
enum Landmark : uint8_t { kNoLandmark, kSemicolon, kEquals, kDollar, kControl, kLandmarkCount };

// Control characters have no use in a value and no place in an XML
// document; the reader has made TABs blanks and dropped CRs already.
constexpr std::array<uint8_t, 256> kLandmarkOf = [] {
    std::array<uint8_t, 256> classes{};
    for (std::size_t c = 0; c < 0x20; ++c) classes[c] = kControl;
    classes[';'] = kSemicolon;
    classes['='] = kEquals;
    classes['$'] = kDollar;
    return classes;
}();

// Goes from the line's end to its beginning and stores each byte's position
// in the slot of its class, so that the first occurrence is stored last.
// Without a branch per byte: the landmarks of a line come at places that
// differ from line to line, and the branches that tested for them were
// mispredicted on most lines.
Landmarks FindLandmarks(std::string_view line) {
    std::array<std::size_t, kLandmarkCount> first;
    first.fill(std::string_view::npos);
    for (std::size_t i = line.size(); i-- > 0;) first[kLandmarkOf[static_cast<unsigned char>(line[i])]] = i;
    return {first[kSemicolon], first[kEquals], first[kDollar], first[kControl] != std::string_view::npos};
}

// Where the comment of a prepared line begins. A ";" between the quotes of
// a quoted value belongs to the value: the value's quote follows the first
// "=" and closes at the first quote of its kind that ends the line or is
// followed, after blanks, by a ";".
std::size_t CommentStart(std::string_view line, const Landmarks& marks) {
    const std::size_t cut = marks.semicolon;
    const std::size_t equals = marks.equals;
    if (cut == std::string_view::npos || equals == std::string_view::npos || equals + 1 >= line.size() ||
        !IsQuote(line[equals + 1]) || cut < equals) {
        return cut;
    }
    const char quote = line[equals + 1];
    for (std::size_t close = line.find(quote, equals + 2); close != std::string_view::npos;
         close = line.find(quote, close + 1)) {
        const std::size_t next = line.find_first_not_of(' ', close + 1);
        if (next == std::string_view::npos || line[next] == ';') {
            return cut < close ? line.find(';', close + 1) : cut;
        }
    }
    return cut;
}

// The text between a value's opening quote and its last character; the
// quoted text must hold at least that character.
std::string_view QuotedText(std::string_view afterQuote) {
    if (afterQuote.empty()) ThrowError(err::kInvalidArgument, "Wert zu kurz");
    std::size_t last = afterQuote.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(afterQuote[last]) & 0xC0) == 0x80) --last;
    return afterQuote.substr(0, last);
}

bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (!text::IsDigit(c)) return false;
    }
    return true;
}

// Plain decimal digits, up to maxDigits of them: the form of nearly every
// subscript, read without the general conversion. False when the text has
// another form. (Not an optional: building one in memory and reading it
// back stalled the store forwarding on this hot path.) Checks and reads
// the digits in one pass.
bool ReadPlainDigits(std::string_view text, std::size_t maxDigits, int64_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    int64_t digits = 0;
    for (const char c : text) {
        if (!text::IsDigit(c)) return false;
        digits = digits * 10 + (c - '0');
    }
    value = digits;
    return true;
}

constexpr std::size_t kSubscriptDigits = 4;  // below the 16-bit limit
constexpr std::size_t kValueDigits = 15;     // exact in a double

// A number written with "." whatever the locale; in a locale with another
// separator the first "." is read as that separator.
double DecimalValue(std::string_view text, std::string_view separator) {
    if (int64_t plain = 0; ReadPlainDigits(text, kValueDigits, plain)) return static_cast<double>(plain);
    std::string localized;
    if (separator != ".") {
        if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
            localized.assign(text).replace(dot, 1, separator);
            text = localized;
        }
    }
    const std::optional<double> value = ParseNumber(text, separator);
    if (!value) ThrowError(err::kTypeMismatch);
    if (!std::isfinite(*value)) ThrowError(err::kOverflow);
    return *value;
}

// The forms of a value, told apart by its first character: a quoted text,
// a quoted binary text ('B0101'), or else a number.
enum class ValueForm { Text, Binary, Decimal };

// A value's form and its text: the quoted text, the binary digits after
// the "B", or the whole value.
struct ValuePart {
    ValueForm form;
    std::string_view text;
};

ValuePart SplitValue(std::string_view value) {
    if (value.empty() || !IsQuote(value.front())) return {ValueForm::Decimal, value};
    const std::string_view text = QuotedText(value.substr(1));
    if (value.front() == '\'' && IsBinaryText(text)) return {ValueForm::Binary, text.substr(1)};
    return {ValueForm::Text, text};
}

void ReadValue(std::string_view text, std::string_view separator, VarValue& value) {
    const ValuePart part = SplitValue(text);
    if (part.form == ValueForm::Text) {
        value.emplace<std::string>(part.text);
    } else if (part.form == ValueForm::Binary) {
        value = BinaryToLong(part.text);
    } else {
        value = DecimalValue(part.text, separator);
    }
}

// Digits without a leading zero, as many as a double keeps exactly: the
// text such a number is written with is the text itself.
bool IsCanonicalInteger(std::string_view text) {
    if (text.empty() || text.size() > kValueDigits || (text.front() == '0' && text.size() > 1)) return false;
    return AllDigits(text);
}

}  // namespace

// The same text as that of the value ReadValue reads. Numbers in plain
// form, the bulk of them, are written from their digits.
std::string_view ValueText(std::string_view text, std::string_view separator, std::string& scratch) {
    const ValuePart part = SplitValue(text);
    if (part.form == ValueForm::Text) return part.text;
    if (part.form == ValueForm::Binary) return IntegerText(BinaryToLong(part.text), scratch);
    if (IsCanonicalInteger(part.text)) return part.text;
    if (PlainDecimalText(part.text, separator, scratch)) return scratch;
    return NumberText(DecimalValue(part.text, separator), separator, scratch);
}

namespace {

// A first subscript that is no number counts as 0.
int16_t FirstSubscript(std::string_view text) {
    if (int64_t plain = 0; ReadPlainDigits(text, kSubscriptDigits, plain)) return static_cast<int16_t>(plain);
    const std::optional<double> value = ParseLocaleNumber(text);
    return value ? RoundToInt16(*value) : int16_t{0};
}

int16_t SecondSubscript(std::string_view text) {
    if (int64_t plain = 0; ReadPlainDigits(text, kSubscriptDigits, plain)) return static_cast<int16_t>(plain);
    return TextToInt16(text);
}

// The part of an assignment before its subscripts split into its name and
// the number its last one or two digits make.
void SplitHead(std::string_view head, ParsedLine& parts) {
    parts.number = -1;
    if (head.size() >= 2 && text::IsDigit(head[head.size() - 1]) && text::IsDigit(head[head.size() - 2])) {
        parts.number = static_cast<int16_t>((head[head.size() - 2] - '0') * 10 + (head.back() - '0'));
        head.remove_suffix(2);
    } else if (!head.empty() && text::IsDigit(head.back())) {
        parts.number = static_cast<int16_t>(head.back() - '0');
        head.remove_suffix(1);
    }
    parts.name = head;
}

// Splits an assignment whose first "=" is at equals (npos: none): its
// name, number and subscripts into parts. Gives the text of its value.
std::string_view SplitAssignment(std::string_view line, std::size_t equals, ParsedLine& parts) {
    if (equals == std::string_view::npos) ThrowError(err::kInvalidArgument, "Zuweisung fehlt");

    // Subscripts stand between the first "[" and the first "]" after it,
    // before the "="; brackets and commas of the value are text.
    std::size_t open = line.find('[');
    if (open > equals) open = std::string_view::npos;
    SplitHead(line.substr(0, open == std::string_view::npos ? equals : open), parts);

    if (open != std::string_view::npos) {
        const std::size_t close = line.find(']', open + 1);
        if (close == std::string_view::npos || close > equals) ThrowError(err::kInvalidArgument, "] fehlt");
        const std::string_view subscripts = line.substr(open + 1, close - open - 1);
        const std::size_t comma = subscripts.find(',');
        parts.first = FirstSubscript(subscripts.substr(0, comma));
        if (comma != std::string_view::npos) parts.second = SecondSubscript(subscripts.substr(comma + 1));
    }
    return line.substr(equals + 1);
}

// A subscript of plain digits at pos, read up to the first byte that is no
// digit; pos moves past the digits. The digits are checked and read in one
// pass, as ReadPlainDigits reads them.
bool ReadPlainSubscript(std::string_view line, std::size_t& pos, int16_t& subscript) {
    int value = 0;
    std::size_t digits = 0;
    for (; pos < line.size() && text::IsDigit(line[pos]); ++pos) {
        if (++digits <= kSubscriptDigits) value = value * 10 + (line[pos] - '0');
    }
    if (digits == 0 || digits > kSubscriptDigits) return false;
    subscript = static_cast<int16_t>(value);
    return true;
}

// How a byte of a plain assignment's value reads: as part of it, as the LF
// that ends a line read in place, as a byte such a line cannot have
// (control characters, ";", which begins a comment), or as a byte above
// 0x7F, which a line read in place cannot have as the reading translates it.
enum PlainValueByte : uint8_t { kPlainValue, kPlainLineEnd, kPlainRefused, kPlainHigh };

constexpr std::array<uint8_t, 256> kPlainValueByteOf = [] {
    std::array<uint8_t, 256> classes{};
    for (std::size_t c = 0; c < 0x20; ++c) classes[c] = kPlainRefused;
    for (std::size_t c = 0x80; c < classes.size(); ++c) classes[c] = kPlainHigh;
    classes['\n'] = kPlainLineEnd;
    classes[';'] = kPlainRefused;
    return classes;
}();

// The common line, an assignment such as "$TC_DP3[1,2]=120.5": no block
// number, no blanks around it, a name of letters, digits and "_", plain
// subscripts, and no comment or control character. Parsed in one pass to
// what the general way gives; false for any other line, which takes that way.
// The line is the whole text, or in place the text up to its first LF,
// without bytes above 0x7F; length is the line's.
bool ParsePlainAssignment(std::string_view text, bool inPlace, std::string_view separator, std::string& scratch,
                          ParsedLine& parts, std::size_t& length) {
    if (text.empty() || text.front() != '$') return false;
    std::size_t pos = 1;
    while (pos < text.size() && kIsPlainNameByte[static_cast<unsigned char>(text[pos])]) ++pos;
    const std::size_t headEnd = pos;
    int16_t first = -1;
    int16_t second = -1;
    if (pos < text.size() && text[pos] == '[') {
        if (!ReadPlainSubscript(text, ++pos, first)) return false;
        if (pos < text.size() && text[pos] == ',' && !ReadPlainSubscript(text, ++pos, second)) return false;
        if (pos >= text.size() || text[pos] != ']') return false;
        ++pos;
    }
    if (pos >= text.size() || text[pos] != '=') return false;
    const std::size_t valueBegin = pos + 1;
    std::size_t end = valueBegin;
    for (; end < text.size(); ++end) {
        const uint8_t kind = kPlainValueByteOf[static_cast<unsigned char>(text[end])];
        if (kind == kPlainValue || (kind == kPlainHigh && !inPlace)) continue;
        if (kind == kPlainLineEnd && inPlace) break;
        return false;
    }
    if ((inPlace && end == text.size()) || text[end - 1] == ' ') return false;
    parts.kind = LineKind::Assignment;
    SplitHead(text.substr(0, headEnd), parts);
    parts.first = first;
    parts.second = second;
    parts.plainSubscripts = text.substr(headEnd, valueBegin - headEnd);
    try {
        // Most of these values are whole numbers written as ValueText
        // writes them: taken without its calls.
        const std::string_view value = text.substr(valueBegin, end - valueBegin);
        parts.text = IsCanonicalInteger(value) ? value : ValueText(value, separator, scratch);
    } catch (...) {
        parts.kind = LineKind::FaultyAssignment;
    }
    length = end;
    return true;
}

// A comment line, ";" and its text, up to the LF that ends it: the text
// without the blanks at its end, as the general way trims the line. False
// for a control character or a byte above 0x7F in it, which take that way.
bool ParsePlainComment(std::string_view bytes, ParsedLine& parts, std::size_t& length) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kPrintableCount = 0x80 - kFirstPrintable;
    std::size_t end = 1;
    while (end < bytes.size() &&
           static_cast<unsigned char>(static_cast<unsigned char>(bytes[end]) - kFirstPrintable) < kPrintableCount) {
        ++end;
    }
    if (end == bytes.size() || bytes[end] != '\n') return false;
    length = end;
    while (end > 1 && bytes[end - 1] == ' ') --end;
    parts = ParsedLine();
    parts.kind = LineKind::Text;
    parts.name = "Comment";
    parts.text = bytes.substr(1, end - 1);
    return true;
}

}  // namespace

ParsedLine ParseLine(std::string_view rawLine, std::string_view separator, std::string& scratch) noexcept {
    ParsedLine parts;
    if (std::size_t length = 0; ParsePlainAssignment(rawLine, false, separator, scratch, parts, length)) return parts;
    try {
        std::string_view line = PrepareLine(rawLine);
        if (line.empty()) return parts;
        // The preparation removes no control character, so the prepared
        // line holds all of them.
        const Landmarks marks = FindLandmarks(line);
        if (marks.hasControl) {
            parts.kind = LineKind::Faulty;
            return parts;
        }
        parts.kind = LineKind::Text;
        if (line.front() == ';') {
            parts.name = "Comment";
            parts.text = line.substr(1);
            return parts;
        }
        // What the line is follows from its part before the first ";": a
        // header by its "%", an other line by having no "$" there. Only an
        // assignment has a quoted value whose ";" is no comment.
        const bool header = line.front() == '%';
        if (!header && marks.dollar >= marks.semicolon) {
            parts.name = "Other";
            parts.text = rawLine;
            return parts;
        }
        // The cut and trimmed line is a beginning of the prepared one: the
        // landmarks beyond its end lie in the comment or the blanks.
        line = TrimBlanks(line.substr(0, header ? marks.semicolon : CommentStart(line, marks)));
        if (header) {
            parts.name = "Header";
            parts.text = line.substr(1);
            return parts;
        }
        const std::size_t equals = marks.equals < line.size() ? marks.equals : std::string_view::npos;
        try {
            parts.kind = LineKind::Assignment;
            parts.text = ValueText(SplitAssignment(line, equals, parts), separator, scratch);
        } catch (...) {
            parts.kind = LineKind::FaultyAssignment;
        }
        return parts;
    } catch (...) {
        parts = ParsedLine();
        parts.kind = LineKind::Faulty;
        return parts;
    }
}

bool ParsePlainLine(std::string_view bytes, std::string_view separator, std::string& scratch, ParsedLine& parts,
                    std::size_t& length) noexcept {
    if (!bytes.empty() && bytes.front() == ';') return ParsePlainComment(bytes, parts, length);
    return ParsePlainAssignment(bytes, true, separator, scratch, parts, length) && parts.kind == LineKind::Assignment;
}

void SplitVar(std::string_view line, std::string_view separator, ParsedLine& parts, VarValue& value) {
    parts = ParsedLine();
    parts.kind = LineKind::Assignment;
    ReadValue(SplitAssignment(line, line.find('='), parts), separator, value);
}

bool IsBinaryText(std::string_view text) {
    if (text.empty() || text.front() != 'B') return false;
    // Digits alone, the usual form, are a number in any locale.
    const std::string_view digits = text.substr(1);
    if (!digits.empty() && AllDigits(digits)) return true;
    return ParseLocaleNumber(digits).has_value();
}

int32_t BinaryToLong(std::string_view digits) {
    if (digits.size() > kMaxBinaryDigits) ThrowError(err::kOverflow);
    uint32_t value = 0;
    uint32_t weight = 1;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, weight <<= 1) {
        if (*digit == '1') value += weight;
    }
    return static_cast<int32_t>(value);
}

}  // namespace kestwick
