#include "tooldata/modAsciiToXml.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "common/Trace.h"
#include "common/Numbers.h"
#include "common/TraceModules.h"
#include "common/XMLDomHelper.h"
#include "base/Error.h"
#include "base/Text.h"
#include "base/Cp1252.h"
#include "tooldata/ToolTreeBuilder.h"

namespace kestwick {

namespace {

constexpr int32_t kModule = trace::kAsciiToXml;
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kMaxBinaryDigits = 30;

// Results of ReadLine and ParseNextLine.
constexpr int16_t kLineRead = 0;
constexpr int16_t kEndOfFile = 1;
constexpr int16_t kFailed = -1;

// The reader's state, one per thread: the file being converted, its
// handle (-1: none), the block of it read last, whether that holds a byte
// that needs translating, and the current raw line.
// The raw line lies in the block when it needs no translation and does not
// cross the block's end, otherwise in lineCopy. The decimal separator is
// the locale's, looked up once per conversion: a thread's locale does not
// change while it converts. valueText holds the current value's text when
// it has to be written rather than taken from the line.
struct ReaderState {
    std::string path;
    int handle = -1;
    std::unique_ptr<char[]> block;
    std::size_t blockPos = 0;
    std::size_t blockEnd = 0;
    bool blockNeedsTranslation = false;
    std::string lineCopy;
    std::string_view rawLine;
    std::string separator;
    std::string valueText;
};

// One line as the document takes it: the element's name and text and, for
// an assignment, its number and subscripts (-1: none). The views point into
// the current line or the reader's valueText; they hold until the next line
// is read.
struct LineParts {
    std::string_view name;
    int16_t number = -1;
    int16_t first = -1;
    int16_t second = -1;
    std::string_view text;
};

ReaderState& Reader() {
    thread_local ReaderState state;
    return state;
}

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

// ---- File access --------------------------------------------------------

void CloseFile() {
    ReaderState& reader = Reader();
    if (reader.handle >= 0) ::close(reader.handle);
    reader.handle = -1;
}

// Opens the current file unless it is open and moves to the 1-based byte
// position.
bool OpenAt(int64_t position) {
    ReaderState& reader = Reader();
    bool opened = reader.path.find('\0') == std::string::npos && position >= 1;
    if (opened && reader.handle < 0) {
        reader.handle = ::open(reader.path.c_str(), O_RDONLY | O_CLOEXEC);
        opened = reader.handle >= 0;
    }
    if (opened) opened = ::lseek(reader.handle, static_cast<off_t>(position - 1), SEEK_SET) >= 0;
    reader.blockPos = reader.blockEnd = 0;
    if (!opened) {
        CloseFile();
        Trace().WriteError(kModule, 5000, "modAsciiToXml.OpenAt: Fehler beim Öffnen von " + reader.path);
    }
    return opened;
}

// Byte values looked up in a table: the loops over every byte of a line
// then cost one load per byte instead of a chain of comparisons.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet ByteSetOf(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}

bool Contains(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// Bytes a line cannot take as they are: CR, TAB and those beyond ASCII.
constexpr ByteSet kTranslatedBytes = [] {
    ByteSet set = ByteSetOf("\r\t");
    std::fill(set.begin() + 0x80, set.end(), true);
    return set;
}();

bool NeedsTranslation(std::string_view bytes) {
    bool needed = false;
    for (const char c : bytes) needed |= Contains(kTranslatedBytes, c);
    return needed;
}

// Whether a block holds a byte that needs translating; most hold none,
// and their lines then need no check of their own. Searched for with
// memchr and a test of eight bytes at a time rather than a look-up per
// byte.
bool BlockNeedsTranslation(std::string_view block) {
    if (block.find('\r') != std::string_view::npos || block.find('\t') != std::string_view::npos) return true;
    constexpr uint64_t kHighBits = 0x8080808080808080;
    uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + sizeof bits <= block.size(); i += sizeof bits) {
        uint64_t word = 0;
        std::memcpy(&word, block.data() + i, sizeof word);
        bits |= word;
    }
    return (bits & kHighBits) != 0 || NeedsTranslation(block.substr(i));
}

// Reads the next block of the file: its size, 0 at the end, -1 on failure.
ssize_t ReadBlock(ReaderState& reader) {
    if (!reader.block) reader.block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    ssize_t count = 0;
    do {
        count = ::read(reader.handle, reader.block.get(), kBlockSize);
    } while (count < 0 && errno == EINTR);
    reader.blockPos = 0;
    reader.blockEnd = count > 0 ? static_cast<std::size_t>(count) : 0;
    reader.blockNeedsTranslation = BlockNeedsTranslation({reader.block.get(), reader.blockEnd});
    return count;
}

// Appends the bytes of one line: CR dropped, TAB as a blank, the rest
// taken from Windows-1252.
void AppendLineBytes(std::string& line, std::string_view bytes) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\t') continue;
        cp1252::AppendAsUtf8(line, bytes.substr(begin, i - begin));
        if (bytes[i] == '\t') line += ' ';
        begin = i + 1;
    }
    cp1252::AppendAsUtf8(line, bytes.substr(begin));
}

// The next line, up to its LF, as the current raw line. Bytes after the
// last LF are no line. A read failure ends the file's reading for good:
// the scan stops on it. Without a line the raw line is what was read, in
// lineCopy: the view must not keep pointing into the buffer of an earlier
// line, which lineCopy may have given up since.
int16_t ReadLine() {
    ReaderState& reader = Reader();
    reader.lineCopy.clear();
    bool copied = false;
    for (;;) {
        if (reader.blockPos == reader.blockEnd) {
            const ssize_t count = ReadBlock(reader);
            if (count <= 0) reader.rawLine = reader.lineCopy;
            if (count == 0) return kEndOfFile;
            if (count < 0) {
                Trace().WriteError(kModule, 5005,
                                   "modAsciiToXml.ReadLine: Fehler beim Lesen einer Zeile von " + reader.path);
                return kFailed;
            }
        }
        const char* begin = reader.block.get() + reader.blockPos;
        const std::size_t available = reader.blockEnd - reader.blockPos;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
        const std::string_view bytes(begin, lf != nullptr ? static_cast<std::size_t>(lf - begin) : available);
        reader.blockPos += bytes.size();
        if (lf != nullptr && !copied && (!reader.blockNeedsTranslation || !NeedsTranslation(bytes))) {
            ++reader.blockPos;
            reader.rawLine = bytes;
            return kLineRead;
        }
        AppendLineBytes(reader.lineCopy, bytes);
        copied = true;
        if (lf != nullptr) {
            ++reader.blockPos;
            reader.rawLine = reader.lineCopy;
            return kLineRead;
        }
    }
}

// ---- Lines --------------------------------------------------------------

// A leading block number ("N" and its digits) and the blanks around the
// line removed.
std::string_view PrepareLine(std::string_view line) {
    if (!line.empty() && line.front() == 'N') {
        line.remove_prefix(1);
        while (!line.empty() && text::IsDigit(line.front())) line.remove_prefix(1);
    }
    return text::Trim(line, " ");
}

// Where the characters that decide what a prepared line is occur first,
// found in one pass over it rather than a search for each; npos for those
// it lacks.
struct Landmarks {
    std::size_t semicolon = std::string_view::npos;
    std::size_t equals = std::string_view::npos;
    std::size_t dollar = std::string_view::npos;
    bool hasNul = false;
};

// The class of each byte for FindLandmarks: an index into its positions,
// 0 for the bytes that are no landmark.
enum Landmark : uint8_t { kNoLandmark, kSemicolon, kEquals, kDollar, kNul, kLandmarkCount };

constexpr std::array<uint8_t, 256> kLandmarkOf = [] {
    std::array<uint8_t, 256> classes{};
    classes[';'] = kSemicolon;
    classes['='] = kEquals;
    classes['$'] = kDollar;
    classes['\0'] = kNul;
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
    return {first[kSemicolon], first[kEquals], first[kDollar], first[kNul] != std::string_view::npos};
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
std::string_view DocumentText(std::string_view text, std::string_view separator, std::string& scratch) {
    const ValuePart part = SplitValue(text);
    if (part.form == ValueForm::Text) return part.text;
    if (part.form == ValueForm::Binary) return IntegerText(BinaryToLong(part.text), scratch);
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

// Splits an assignment whose first "=" is at equals (npos: none) as
// ParseVar describes: its name, number and subscripts into parts. Gives
// the text of its value.
std::string_view SplitAssignment(std::string_view line, std::size_t equals, LineParts& parts) {
    if (equals == std::string_view::npos) ThrowError(err::kInvalidArgument, "Zuweisung fehlt");

    // Subscripts stand between the first "[" and the first "]" after it,
    // before the "="; brackets and commas of the value are text.
    std::size_t open = line.find('[');
    if (open > equals) open = std::string_view::npos;
    std::string_view head = line.substr(0, open == std::string_view::npos ? equals : open);
    if (head.size() >= 2 && text::IsDigit(head[head.size() - 1]) && text::IsDigit(head[head.size() - 2])) {
        parts.number = static_cast<int16_t>((head[head.size() - 2] - '0') * 10 + (head.back() - '0'));
        head.remove_suffix(2);
    } else if (!head.empty() && text::IsDigit(head.back())) {
        parts.number = static_cast<int16_t>(head.back() - '0');
        head.remove_suffix(1);
    }
    parts.name = head;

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

// Runs the steps that read an assignment line; false after trace 5004 when
// one of them fails.
template <class Steps>
bool ReadAsAssignment(Steps steps) {
    try {
        steps();
        return true;
    } catch (...) {
        Trace().WriteError(kModule, 5004, "modAsciiToXml.ParseVar:Fehler in Zeile: " + std::string(Reader().rawLine));
        return false;
    }
}

// Reads the next line that is not empty after its preparation and splits
// it: a comment, header or other line gives that name and its text, an
// assignment its parts and the text of its value.
int16_t ParseNextLine(LineParts& parts) {
    ReaderState& reader = Reader();
    for (;;) {
        parts = LineParts{};
        const int16_t code = ReadLine();
        if (code != kLineRead) return code;
        try {
            std::string_view line = PrepareLine(reader.rawLine);
            if (line.empty()) continue;
            // The document cannot hold a NUL character. The preparation
            // removes none, so the prepared line holds all of them.
            const Landmarks marks = FindLandmarks(line);
            if (marks.hasNul) ThrowError(err::kInvalidArgument, "NUL-Zeichen");
            if (line.front() == ';') {
                parts.name = "Comment";
                parts.text = line.substr(1);
                return kLineRead;
            }
            // What the line is follows from its part before the first ";":
            // a header by its "%", an other line by having no "$" there. Only
            // an assignment has a quoted value whose ";" is no comment.
            const bool header = line.front() == '%';
            if (!header && marks.dollar >= marks.semicolon) {
                parts.name = "Other";
                parts.text = reader.rawLine;
                return kLineRead;
            }
            // The cut and trimmed line is a beginning of the prepared one:
            // the landmarks beyond its end lie in the comment or the blanks.
            line = text::Trim(line.substr(0, header ? marks.semicolon : CommentStart(line, marks)), " ");
            if (header) {
                parts.name = "Header";
                parts.text = line.substr(1);
                return kLineRead;
            }
            const std::size_t equals = marks.equals < line.size() ? marks.equals : std::string_view::npos;
            const bool read = ReadAsAssignment([&] {
                parts.text = DocumentText(SplitAssignment(line, equals, parts), reader.separator, reader.valueText);
            });
            return read ? kLineRead : kFailed;
        } catch (...) {
            Trace().WriteError(kModule, 5003,
                               "modAsciiToXml.ParseNextLine:Fehler in Zeile: " + std::string(reader.rawLine));
            return kFailed;
        }
    }
}

// ---- Document -----------------------------------------------------------

bool ScanFile(const xmldom::Document& doc) {
    try {
        const xmldom::Element toolList = doc.appendElement("ToolList");
        xmlAttrAppend(toolList, "dataFormat", "krn510a");
        ToolTreeBuilder tree(toolList);

        LineParts line;
        for (;;) {
            const int16_t code = ParseNextLine(line);
            if (code == kEndOfFile) return true;
            if (code != kLineRead) return false;
            // Magazine places are the host's business, not the tool's.
            if (text::EqualsIgnoringCase(line.name, "$TC_MPP")) continue;
            if (line.name.starts_with('$')) {
                tree.AddVariable(line.name, line.number, line.first, line.second, line.text);
            } else {
                tree.AddText(line.name, line.text);
            }
        }
    } catch (...) {
        Trace().WriteError(kModule, 5001, "modAsciiToXml.ScanFile: Fehler beim Handling mit dem XML-Dokument");
        return false;
    }
}

// Beside the file: its path with ".xml" in place of the last four
// characters. A path too short for that, or one that ends in ".xml"
// itself, gets ".xml" appended, so that the file read is never replaced.
// Characters, not bytes: cutting into the UTF-8 form of a character would
// name another file, and one whose name is no valid text.
std::string PartialDocumentPath(const std::string& path) {
    constexpr std::size_t kExtension = 4;
    std::size_t cut = path.size();
    std::size_t characters = 0;
    while (cut > 0 && characters < kExtension) {
        --cut;
        if ((static_cast<unsigned char>(path[cut]) & 0xC0) != 0x80) ++characters;
    }
    if (characters < kExtension || path.ends_with(".xml")) return path + ".xml";
    return path.substr(0, cut) + ".xml";
}

void SavePartialDocument(const std::string& path, const xmldom::Document& doc) {
    const std::string partial = PartialDocumentPath(path);
    Trace().WriteError(kModule, 5002,
                       "modAsciiToXml.AsciiToXml: Fehler bei des Wandlung von ASCII nach XML. Bisher erzeugtes "
                       "XML-Dokument liegt unter: " +
                           partial);
    try {
        doc.save(partial);
    } catch (...) {
        // The conversion has failed either way; the partial document is
        // only a help for finding out why.
    }
}

}  // namespace

bool AsciiToXml(const std::string& path, const xmldom::Document& doc) noexcept {
    try {
        Reader().path = path;
        Reader().separator = LocaleDecimalSeparator();
        bool converted = false;
        if (OpenAt(1)) {
            converted = ScanFile(doc);
            CloseFile();
        }
        if (!converted) SavePartialDocument(path, doc);
        return converted;
    } catch (...) {
        // Only a trace service that fails gets here.
        CloseFile();
        return false;
    }
}

bool ParseVar(std::string_view line, std::string& name, int16_t& number, int16_t& first, int16_t& second,
              VarValue& value) {
    name.clear();
    number = first = second = -1;
    return ReadAsAssignment([&] {
        LineParts parts;
        const std::string_view valueText = SplitAssignment(line, line.find('='), parts);
        name.assign(parts.name);
        number = parts.number;
        first = parts.first;
        second = parts.second;
        ReadValue(valueText, LocaleDecimalSeparator(), value);
    });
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
