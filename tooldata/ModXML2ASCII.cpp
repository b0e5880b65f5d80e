#include "tooldata/ModXML2ASCII.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/base/Error.h>
#include "base/Cp1252.h"
#include "base/Files.h"
#include "base/Text.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "tooldata/BlockReader.h"
#include "tooldata/NameSet.h"
#include "xmldom/NodeView.h"

namespace kestwick {

namespace {

constexpr int32_t kModule = trace::kXML2ASCII;
constexpr int16_t kLastFileNumber = 99;

thread_local int16_t fileCounter = 0;

int16_t NextFileNumber() {
    fileCounter = fileCounter >= kLastFileNumber ? int16_t{1} : static_cast<int16_t>(fileCounter + 1);
    return fileCounter;
}

std::string FileNameIn(const std::string& directory, int16_t number) {
    std::string digits = std::to_string(number);
    digits.insert(0, 3 - digits.size(), '0');
    return directory + "/Tool" + digits + ".wzd";
}

// A control character other than TAB, CR and LF, which the reader refuses.
bool HoldsRefusedControl(std::string_view line) {
    return std::ranges::any_of(line, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

// Printable ASCII, the bytes of nearly every line: written as they are,
// without conversion, control characters or line breaks. Checked eight
// bytes at a time: a byte from 0x80 up has its high bit set, and one below
// 0x20 sets it when 0x20 is subtracted from it (the subtraction can borrow
// into the next byte only from a byte that is itself found).
bool IsPrintableAscii(std::string_view line) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = kOnes * 0x80;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= line.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, line.data() + i, sizeof(word));
        if (((word | ((word - kOnes * 0x20) & ~word)) & kHighBits) != 0) return false;
    }
    for (; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte >= 0x80) return false;
    }
    return true;
}

// The export file: lines in Windows-1252, each ended by CR LF, written in
// blocks to a new file that takes the name only when complete. Lines that
// the reader would refuse fail the export.
class ToolFile {
public:
    explicit ToolFile(const std::string& path) : file_(path) {}

    // A line break inside a value would end the line early and make the
    // rest of the value a line of its own: breaks are written as blanks,
    // as the reader reads a TAB.
    void WriteLine(std::string_view text) {
        const std::size_t start = block_.size();
        if (IsPrintableAscii(text)) {
            block_.append(text);
        } else {
            if (HoldsRefusedControl(text)) Refuse(text, "enthält ein Steuerzeichen");
            cp1252::AppendAsCp1252(block_, text);
            std::replace_if(
                block_.begin() + static_cast<std::ptrdiff_t>(start), block_.end(),
                [](char c) { return c == '\r' || c == '\n'; }, ' ');
        }
        block_ += '\r';
        // The reader counts a line's bytes up to its LF.
        if (block_.size() - start > BlockReader::kMaxLineBytes) Refuse(text, "ist länger als 1 MiB");
        block_ += '\n';
        if (block_.size() >= kBlockBytes) Flush();
    }

    // Writes the rest and gives the file its name.
    void Close() {
        Flush();
        file_.Replace();
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

    // The line named by what stands before its "=".
    [[noreturn]] static void Refuse(std::string_view text, const std::string& why) {
        ThrowError(err::kInvalidArgument, "Zeile " + std::string(text.substr(0, text.find('='))) + " " + why);
    }

    void Flush() {
        file_.Write(block_);
        block_.clear();
    }

    files::NewFile file_;
    std::string block_;
};

// Text elements of the reader carry no variable.
bool IsTextElement(std::string_view name) { return name == "Comment" || name == "Header" || name == "Other"; }

bool IsDataElem(xmldom::NodeView node) { return node.nameIs("DataElem") && node.isElement(); }

int16_t ToolIndex(xmldom::NodeView dataElem) {
    const std::optional<std::string_view> index = dataElem.attribute("Index");
    return index ? TextToInt16(*index) : int16_t{0};
}

// Mag and Place of the tool being unloaded: 0 when absent or no number.
int16_t PlaceAttribute(xmldom::NodeView dataElem, std::string_view name) {
    const std::optional<std::string_view> attribute = dataElem.attribute(name);
    if (!attribute) return 0;
    const std::optional<double> value = ParseLocaleNumber(*attribute);
    return value ? RoundToInt16(*value) : int16_t{0};
}

// Writes the value elements of a group, each name once, with the text of
// its first element: the host computer ends with the same value as if every
// element of the name were written with that text, and the file stays
// proportional to the document. The text leaves out what lies in nested
// data elements, which are written as data elements of their own.
class GroupWriter {
public:
    void Write(ToolFile& file, xmldom::NodeView group, std::string_view subscripts) {
        if (group.name() == "FIX_TEXT") return;
        written_.Clear();
        for (xmldom::NodeView value = group.firstChild(); value; value = value.nextSibling()) {
            const std::string_view name = value.name();
            if (!value.isElement() || name == "FIX_TEXT" || IsTextElement(name)) continue;
            if (!written_.Insert(name)) continue;
            // Identifiers are texts; the host computer expects them quoted.
            const char* quote = text::ContainsIgnoringCase(name, "TC_TP2") ? "\"" : "";
            line_.assign("$").append(name).append("[").append(subscripts).append("]=").append(quote);
            value.appendText(line_, "DataElem");
            file.WriteLine(line_.append(quote));
        }
    }

private:
    NameSet written_;
    std::string line_;
};

// The groups of a data element up to its first nested data element, each
// once, in document order.
void WriteDataElem(ToolFile& file, GroupWriter& groups, xmldom::NodeView dataElem, std::string_view subscripts) {
    for (xmldom::NodeView child = dataElem.firstChild(); child; child = child.nextSibling()) {
        const std::string_view name = child.name();
        if (!child.isElement() || IsTextElement(name)) continue;
        if (text::EqualsIgnoringCase(name, "DATAELEM")) break;
        groups.Write(file, child, subscripts);
    }
}

// Every data element of the document in document order, in one walk. The
// subscripts of a data element's lines are its tool's Index, and for an
// edge (a data element inside another) its tool's Index and its own; the
// tool of each depth is kept on the way down, so that no element climbs
// to its tool.
void WriteDocument(ToolFile& file, const xmldom::Document& doc) {
    const xmldom::NodeView root(doc);
    xmldom::NodeView first;
    for (xmldom::NodeView node = root.firstChild(); node && !first; node = node.nextBelow(root)) {
        if (IsDataElem(node)) first = node;
    }
    if (!first) ThrowError(err::kMissingObject);
    const int16_t toolIndex = ToolIndex(first);
    const int16_t mag = PlaceAttribute(first, "Mag");
    const int16_t place = PlaceAttribute(first, "Place");

    GroupWriter groups;
    // The subscript text of the data element at each depth of the walk's
    // path; an empty text where the element there is no data element.
    std::vector<std::string> toolAt{std::string()};
    std::string subscripts;
    std::size_t depth = 1;
    for (xmldom::NodeView node = root.firstChild(); node; node = node.nextBelow(root, depth)) {
        if (toolAt.size() <= depth) toolAt.resize(depth + 1);
        toolAt[depth].clear();
        if (!IsDataElem(node)) continue;
        const std::string& parentTool = toolAt[depth - 1];
        if (parentTool.empty()) {
            toolAt[depth] = std::to_string(ToolIndex(node));
            subscripts = toolAt[depth];
        } else {
            toolAt[depth] = parentTool;
            subscripts.assign(parentTool).append(",").append(node.attribute("Index").value_or(""));
        }
        WriteDataElem(file, groups, node, subscripts);
    }
    file.WriteLine("$TC_MPP6[" + std::to_string(mag) + "," + std::to_string(place) + "]=" + std::to_string(toolIndex));
}

}  // namespace

int32_t XML2ASCII(const std::string& directory, xmldom::Element& element, std::string& fileName) noexcept {
    try {
        const int16_t number = NextFileNumber();
        Trace().Write(kModule, "XML2ASCII.XML2ASCII() Data: (" + element.xml() + ")");
        fileName = FileNameIn(directory, number);
        if (fileName.find('\0') != std::string::npos) ThrowError(err::kInvalidArgument, "Ungültiger Dateiname");

        // The file of an earlier export goes first, so that a failed export
        // leaves nothing under the name; something other than a file
        // there is refused when the new file takes the name.
        ::unlink(fileName.c_str());
        Trace().Write(kModule, "XML2ASCII.Export2FileComplete() Dateiname: (" + fileName + ")");
        ToolFile file(fileName);
        file.WriteLine("CHANDATA(1)");
        WriteDocument(file, element.ownerDocument());
        file.Close();
        element = xmldom::Element();
        return 0;
    } catch (...) {
        return ReportCurrentFailure(kModule, 10, "XML2ASCII.XML2ASCII ");
    }
}

}  // namespace kestwick
