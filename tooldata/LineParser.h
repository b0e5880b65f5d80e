// One line of an ASCII tool-data file taken apart, without any file: the
// block number removed, a comment, header or other line told apart, an
// assignment split into name, number, subscripts and value. Pure functions
// over the text of a line, so that lines are tested and fuzzed as text.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

namespace kestwick {

// The value of an assignment: a text, a number, or the integer of a binary
// text ('B0101').
using VarValue = std::variant<std::string, double, int32_t>;

enum class LineKind {
    Empty,             // nothing but a block number and blanks
    Text,              // a comment, header or other line: name and text
    Assignment,        // name (with "$", without number), number, subscripts, text
    Faulty,            // a control character: the line fails (5003)
    FaultyAssignment,  // no valid assignment (5004)
};

// A line as the document takes it: the element's name and text and, for an
// assignment, its number and subscripts (-1: none). The views point into
// the line or into the scratch text given to ParseLine.
struct ParsedLine {
    LineKind kind = LineKind::Empty;
    std::string_view name;
    int16_t number = -1;
    int16_t first = -1;
    int16_t second = -1;
    std::string_view text;
};

// Parses a raw line (CR dropped, TABs as blanks, UTF-8). Numbers are read
// with "." and written with the decimal separator given.
ParsedLine ParseLine(std::string_view rawLine, std::string_view separator, std::string& scratch) noexcept;

// The common line that continues the assignment before it, read in place
// from a file's bytes: the same name and subscripts, another number and
// value ("$TC_DP4[1,2]=0" after "$TC_DP3[1,2]=120.5").
struct ContinuedAssignment {
    std::string_view elementName;  // the name without "$", with its number
    std::string_view text;         // as ParseLine gives it
    std::size_t length = 0;        // of the line, without its LF
};

// What a line must begin with to continue an assignment: its name, one or
// two digits of a number, and its subscripts and "=" as they are written
// when plain ("[1,2]=", "[1]=", "="). None when the assignment cannot be
// continued so: its name has other characters than letters, digits and "_"
// after the "$", or ends with a digit (a digit after it would join its
// number), or a subscript is negative.
class Continuation {
public:
    // Of the assignment of the name (with "$") and subscripts (-1: none).
    void Set(std::string_view name, int16_t first, int16_t second);

    // Reads the line at the start of the bytes, up to the first LF among
    // them, when it continues the assignment and ParseLine takes it as the
    // plain assignment of that name and those subscripts; false otherwise,
    // also for a value ParseLine refuses, and for any byte a file's reading
    // translates (CR, TAB, above 0x7F): such a line takes the general way.
    bool Parse(std::string_view bytes, std::string_view separator, std::string& scratch,
               ContinuedAssignment& line) const noexcept;

private:
    // A text of up to kMaxBytes to compare bytes with; up to sixteen bytes
    // of it in two comparisons of words.
    class Prefix {
    public:
        static constexpr std::size_t kMaxBytes = 24;
        void Assign(std::string_view text);
        bool At(std::string_view bytes, std::size_t pos) const {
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
        std::array<char, kMaxBytes> text_{};
        std::size_t size_ = 0;
        // The first sixteen bytes of the text, and which of them count.
        std::array<uint64_t, 2> words_{};
        std::array<uint64_t, 2> masks_{};
    };

    Prefix name_;
    Prefix subscripts_;
    bool continuable_ = false;
};

// Splits a prepared assignment ("$TC_DP3[1,2]=120.5") into its name (with
// "$", without its trailing number), number, subscripts (-1 for missing
// ones) and value. Throws Error when it is no valid assignment.
void SplitVar(std::string_view line, std::string_view separator, ParsedLine& parts, VarValue& value);

// Whether a text is "B" followed by a number, the form of a binary value.
bool IsBinaryText(std::string_view text);

// The value of binary digits read from the right: the rightmost weighs 1,
// each further one twice as much, every "1" adds its weight and any other
// character nothing. More than 30 characters throw Error 6.
int32_t BinaryToLong(std::string_view digits);

}  // namespace kestwick
