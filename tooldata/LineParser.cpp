#include "tooldata/LineParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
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

// The text a value gets in the document, the same as that of the value
// ReadValue reads; scratch holds it when it has to be written. Numbers in
// plain form, the bulk of them, are written from their digits.
// Digits without a leading zero, as many as a double keeps exactly: the
// text such a number is written with is the text itself.
bool IsCanonicalInteger(std::string_view text) {
    if (text.empty() || text.size() > kValueDigits || (text.front() == '0' && text.size() > 1)) return false;
    return AllDigits(text);
}

std::string_view DocumentText(std::string_view text, std::string_view separator, std::string& scratch) {
    const ValuePart part = SplitValue(text);
    if (part.form == ValueForm::Text) return part.text;
    if (part.form == ValueForm::Binary) return IntegerText(BinaryToLong(part.text), scratch);
    if (IsCanonicalInteger(part.text)) return part.text;
    if (PlainDecimalText(part.text, separator, scratch)) return scratch;
    return NumberText(DecimalValue(part.text, separator), separator, scratch);
}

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

// Letters, digits and "_": the bytes of the names the shortcut takes.
constexpr std::array<bool, 256> kIsNameByte = [] {
    std::array<bool, 256> isName{};
    for (std::size_t c = 0; c < isName.size(); ++c) {
        isName[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    return isName;
}();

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

// The common line, an assignment such as "$TC_DP3[1,2]=120.5": no block
// number, no blanks around it, a name of letters, digits and "_", plain
// subscripts, and no comment or control character. Parsed in one pass to
// what the general way gives; false for any other line, which takes that way.
bool ParsePlainAssignment(std::string_view line, std::string_view separator, std::string& scratch, ParsedLine& parts) {
    if (line.empty() || line.front() != '$' || line.back() == ' ') return false;
    std::size_t pos = 1;
    while (pos < line.size() && kIsNameByte[static_cast<unsigned char>(line[pos])]) ++pos;
    const std::size_t headEnd = pos;
    int16_t first = -1;
    int16_t second = -1;
    if (pos < line.size() && line[pos] == '[') {
        if (!ReadPlainSubscript(line, ++pos, first)) return false;
        if (pos < line.size() && line[pos] == ',' && !ReadPlainSubscript(line, ++pos, second)) return false;
        if (pos >= line.size() || line[pos] != ']') return false;
        ++pos;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    const std::string_view value = line.substr(pos + 1);
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == ';') return false;
    }
    parts.kind = LineKind::Assignment;
    SplitHead(line.substr(0, headEnd), parts);
    parts.first = first;
    parts.second = second;
    try {
        parts.text = DocumentText(value, separator, scratch);
    } catch (...) {
        parts.kind = LineKind::FaultyAssignment;
    }
    return true;
}

// The bytes of a continued assignment's value: the LF that ends it, the
// bytes that make the line take the general way (control characters,
// including CR and TAB, which the reading translates, bytes above 0x7F,
// and ";", which begins a comment), digits, ".", and the others.
enum ValueByte : uint8_t { kOtherByte, kDigitByte, kDotByte, kLineEnd, kNotPlain };

constexpr std::array<uint8_t, 256> kValueByteOf = [] {
    std::array<uint8_t, 256> classes{};
    for (std::size_t c = 0; c < 0x20; ++c) classes[c] = kNotPlain;
    for (std::size_t c = 0x80; c < classes.size(); ++c) classes[c] = kNotPlain;
    for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = kDigitByte;
    classes['.'] = kDotByte;
    classes['\n'] = kLineEnd;
    classes[';'] = kNotPlain;
    return classes;
}();

constexpr unsigned kDigitsOnly = 1U << kDigitByte;
constexpr unsigned kDigitsAndDot = kDigitsOnly | 1U << kDotByte;

// Whether a value whose bytes are of the classes seen is its own document
// text (DocumentText), told without its conversion: digits as
// IsCanonicalInteger takes them, or with "." as the separator digits and one
// "." that PlainDecimalText gives back as they are.
bool IsOwnDocumentText(std::string_view value, unsigned seen, std::string_view separator) {
    if (seen == kDigitsOnly) return value.size() <= kValueDigits && (value.front() != '0' || value.size() == 1);
    if (seen != kDigitsAndDot || separator != ".") return false;
    constexpr std::size_t kMaxFractionZeros = 3;
    const std::size_t dot = value.find('.');
    const std::string_view whole = value.substr(0, dot);
    const std::string_view fraction = value.substr(dot + 1);
    if (fraction.empty() || fraction.find('.') != std::string_view::npos || fraction.back() == '0' ||
        whole.size() + fraction.size() > kValueDigits) {
        return false;
    }
    if (whole == "0") return fraction.find_first_not_of('0') <= kMaxFractionZeros;
    return !whole.empty() && whole.front() != '0';
}

}  // namespace

void Continuation::Prefix::Assign(std::string_view text) {
    size_ = text.size();
    std::memcpy(text_.data(), text.data(), size_);
    std::array<unsigned char, sizeof words_> counted{};
    const std::size_t compared = std::min(size_, counted.size());
    std::fill_n(counted.begin(), compared, 0xFF);
    words_ = {};
    std::memcpy(words_.data(), text.data(), compared);
    std::memcpy(masks_.data(), counted.data(), counted.size());
}

void Continuation::Set(std::string_view name, int16_t first, int16_t second) {
    continuable_ = false;
    if (name.size() < 2 || name.size() > Prefix::kMaxBytes || name.front() != '$' || text::IsDigit(name.back())) {
        return;
    }
    for (const char c : name.substr(1)) {
        if (!kIsNameByte[static_cast<unsigned char>(c)]) return;
    }
    if ((first < 0 && first != -1) || second < -1 || (first == -1 && second != -1)) return;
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
    if (name != name_.text()) name_.Assign(name);
    subscripts_.Assign({text.data(), static_cast<std::size_t>(out - text.data())});
    continuable_ = true;
}

// The name and subscripts are compared as bytes: equal bytes read as the
// previous line's did. The number's digits are the element's name as they
// stand, but for two with a leading zero, which the number drops.
bool Continuation::Parse(std::string_view bytes, std::string_view separator, std::string& scratch,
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
    const std::string_view value = bytes.substr(valueBegin, pos - valueBegin);
    if (IsOwnDocumentText(value, seen, separator)) {
        line.text = value;
    } else {
        try {
            line.text = DocumentText(value, separator, scratch);
        } catch (...) {
            return false;
        }
    }
    line.elementName = bytes.substr(1, nameEnd - 1);
    line.length = pos;
    return true;
}

ParsedLine ParseLine(std::string_view rawLine, std::string_view separator, std::string& scratch) noexcept {
    ParsedLine parts;
    if (ParsePlainAssignment(rawLine, separator, scratch, parts)) return parts;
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
            parts.text = DocumentText(SplitAssignment(line, equals, parts), separator, scratch);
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
