// One line of an ASCII tool-data file taken apart, without any file: the
// block number removed, a comment, header or other line told apart, an
// assignment split into name, number, subscripts and value. Pure functions
// over the text of a line, so that lines are tested and fuzzed as text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kestwick {

// Letters, digits and "_": the bytes of the names that the plain lines'
// shortcuts take.
inline constexpr std::array<bool, 256> kIsPlainNameByte = [] {
    std::array<bool, 256> isName{};
    for (std::size_t c = 0; c < isName.size(); ++c) {
        isName[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    return isName;
}();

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
    // The subscripts and "=" as the line writes them ("[1,2]=", "[1]=",
    // "="), when it was read as a plain assignment, whose name has only
    // letters, digits and "_" after its "$"; empty otherwise.
    std::string_view plainSubscripts;
};

// Parses a raw line (CR dropped, TABs as blanks, UTF-8). Numbers are read
// with "." and written with the decimal separator given.
ParsedLine ParseLine(std::string_view rawLine, std::string_view separator, std::string& scratch) noexcept;

// The common lines, a plain assignment ("$TC_DP3[1,2]=120.5": no block
// number, blanks or comment, plain subscripts) or a comment line (";tool 1"),
// read in place at the start of a file's bytes up to the first LF among
// them: what ParseLine gives for that line, and the line's length.
// False for any other line, also for one with a byte the reading translates
// (CR, TAB, above 0x7F) and for a value ParseLine refuses: such a line takes
// the general way, and parts holds nothing of use.
bool ParsePlainLine(std::string_view bytes, std::string_view separator, std::string& scratch, ParsedLine& parts,
                    std::size_t& length) noexcept;

// The text a value (the part of an assignment after its "=") gets in the
// document; scratch holds it when it has to be written. Throws Error when
// the value is none.
std::string_view ValueText(std::string_view value, std::string_view separator, std::string& scratch);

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
