#include "tooldata/ModXML2ASCII.h"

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
#include "tooldata/ExportName.h"
#include "tooldata/NameSet.h"
#include "xmldom/NodeView.h"

namespace kestwick {

namespace {

constexpr int32_t kModule = trace::kXML2ASCII;
constexpr int16_t kLastFileNumber = 99;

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
    const auto isPrintableWord = [&](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, line.data() + at, sizeof(word));
        return ((word | ((word - kOnes * 0x20) & ~word)) & kHighBits) == 0;
    };
    for (; i + sizeof(std::uint64_t) <= line.size(); i += sizeof(std::uint64_t)) {
        if (!isPrintableWord(i)) return false;
    }
    if (line.size() >= sizeof(std::uint64_t)) {
        // The rest of the line as the word that ends it.
        return i == line.size() || isPrintableWord(line.size() - sizeof(std::uint64_t));
    }
    for (; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte >= 0x80) return false;
    }
    return true;
}

// The export file: lines in Windows-1252, each ended by CR LF, written in
// blocks to a new file that takes the name only when complete. A line is
// appended in parts straight into the block and ended with EndLine; lines
// that the reader would refuse fail the export.
class ToolFile {
public:
    explicit ToolFile(const std::string& path) : file_(path) {}

    void Append(std::string_view part) {
        if (part.size() > block_.size() - used_) Grow(part.size());
        std::memcpy(block_.data() + used_, part.data(), part.size());
        used_ += part.size();
    }

    // A text of the document up to its NUL, copied without measuring it
    // first: most texts are a few characters.
    void AppendText(const char* text) {
        for (; *text != '\0'; ++text) {
            if (used_ == block_.size()) Grow(1);
            block_[used_++] = *text;
        }
    }

    [[gnu::always_inline]] void EndLine() {
        const std::string_view line(block_.data() + lineStart_, used_ - lineStart_);
        if (!IsPrintableAscii(line)) {
            Convert(std::string(line));
        } else if (line.size() + 1 > BlockReader::kMaxLineBytes) {
            // The reader counts a line's bytes up to its LF.
            Refuse(line, kTooLong);
        }
        Append("\r\n");
        lineStart_ = used_;
        if (used_ >= kBlockBytes) Flush();
    }

    void WriteLine(std::string_view text) {
        Append(text);
        EndLine();
    }

    // Writes the rest and gives the file its name: in place of the file
    // that stands there, or only while the name is still free (false when
    // another writer took it meanwhile). The file's identity, complete, is
    // handed back before it has the name.
    bool Close(bool replaces, files::FileIdentity& identity) {
        Flush();
        identity = file_.Identity();
        if (!replaces) return file_.PublishIfFree();
        file_.Supersede();
        return true;
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;
    static constexpr const char* kTooLong = "ist länger als 1 MiB";

    // The line named by what stands before its "=".
    [[noreturn]] static void Refuse(std::string_view text, const std::string& why) {
        ThrowError(err::kInvalidArgument, "Zeile " + std::string(text.substr(0, text.find('='))) + " " + why);
    }

    // Out of the way of Append, which is called for every part of a line.
    [[gnu::noinline]] void Grow(std::size_t more) { block_.resize(std::max(block_.size() * 2, used_ + more)); }

    // A line that is not printable ASCII, in place of its bytes as they
    // came. A line break inside a value would end the line early and make
    // the rest of the value a line of its own: breaks are written as
    // blanks, as the reader reads a TAB.
    void Convert(const std::string& line) {
        if (HoldsRefusedControl(line)) Refuse(line, "enthält ein Steuerzeichen");
        converted_.clear();
        cp1252::AppendAsCp1252(converted_, line);
        std::replace_if(
            converted_.begin(), converted_.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        if (converted_.size() + 1 > BlockReader::kMaxLineBytes) Refuse(line, kTooLong);
        used_ = lineStart_;
        Append(converted_);
    }

    void Flush() {
        file_.Write(std::string_view(block_.data(), used_));
        used_ = 0;
        lineStart_ = 0;
    }

    files::NewFile file_;
    // Room for a tool's lines; grows up to a block and its last line, or
    // a longer line.
    std::string block_ = std::string(std::size_t{4} * 1024, '\0');
    std::size_t used_ = 0;
    std::size_t lineStart_ = 0;
    std::string converted_;
};

// The reader's text elements, Comment, Header and Other holding one text (or
// none), carry no variable. An element of such a name that holds elements
// is a group or value like any other: $Other1[1]=5 reads into a group Other.
// Told by the first letter first: nearly every name is a value's, "TC_...".
bool IsTextElement(const xmldom::ChildElement& element) {
    if (element.name.empty() || element.soleText == nullptr) return false;
    switch (element.name[0]) {
    case 'C': return element.name == "Comment";
    case 'H': return element.name == "Header";
    case 'O': return element.name == "Other";
    default: return false;
    }
}

// Children of a group that write no line of their own: a nested FIX_TEXT
// group and the text elements.
bool WritesNoLine(const xmldom::ChildElement& element) { return element.name == "FIX_TEXT" || IsTextElement(element); }

// Identifiers are texts, which the host computer expects quoted: values
// whose name holds "TC_TP2" in any case. Compared only where a "2" stands.
bool IsIdentifier(std::string_view name) {
    constexpr std::string_view kIdentifier = "TC_TP2";
    constexpr std::size_t kBeforeTwo = kIdentifier.size() - 1;
    for (std::size_t two = kBeforeTwo; two < name.size(); ++two) {
        if (name[two] == '2' &&
            text::EqualsIgnoringCase(name.substr(two - kBeforeTwo, kIdentifier.size()), kIdentifier)) {
            return true;
        }
    }
    return false;
}

bool IsDataElem(xmldom::NodeView node) { return node.nameIs("DataElem") && node.isElement(); }

// A data element's Index as the reader reads its subscript back: a 16-bit
// number; any other fails the export, naming the element. Absent, it is 0
// for a tool and fails for an edge, whose empty subscript the reader refuses.
int16_t IndexOf(xmldom::NodeView dataElem, bool edge) {
    const std::optional<std::string_view> index = dataElem.attribute("Index");
    if (!index && !edge) return 0;
    try {
        return TextToInt16(index.value_or(""));
    } catch (...) {
        const Error failure = CurrentError();
        const std::string element =
            index ? "DataElem Index=\"" + text::EscapeControls(*index) + "\"" : std::string("DataElem ohne Index");
        ThrowError(failure.number, element + ": " + failure.description);
    }
}

int16_t ToolIndex(xmldom::NodeView dataElem) { return IndexOf(dataElem, false); }

// Mag and Place of the tool being unloaded: 0 when absent or no number.
int16_t PlaceAttribute(xmldom::NodeView dataElem, std::string_view name) {
    const std::optional<std::string_view> attribute = dataElem.attribute(name);
    if (!attribute) return 0;
    const std::optional<double> value = ParseLocaleNumber(*attribute);
    return value ? RoundToInt16(*value) : int16_t{0};
}

// What is left to do in the walk over the document: a data element to
// write as an edge of its tool, or an element to look into for data
// elements (itself included).
struct Pending {
    xmldom::NodeView element;
    std::string edgeOf;  // the subscript text of the edge's tool; empty: look into
};

// Whether an element met on the way may be or hold a data element: an
// element of one text (or none) that is not one holds none.
bool MayHoldDataElem(const xmldom::ChildElement& element) {
    return element.soleText == nullptr || element.name == "DataElem";
}

// Writes the value elements of a group, each name once, with the text of
// its first element: the host computer ends with the same value as if every
// element of the name were written with that text, and the file stays
// proportional to the document. The text leaves out what lies in nested
// data elements, which are written as data elements of their own: a value
// that may hold them is left for later.
class GroupWriter final : private xmldom::ChildVisitor {
public:
    GroupWriter(ToolFile& file, std::vector<Pending>& later) : file_(file), later_(later) {}

    void Write(xmldom::NodeView group, std::string_view subscripts) {
        if (group.nameIs("FIX_TEXT")) {
            later_.push_back({group, {}});
            return;
        }
        written_.Clear();
        subscripts_ = subscripts;
        group.forEachChildElement(*this);
    }

private:
    void visit(const xmldom::ChildElement& value) override {
        if (MayHoldDataElem(value)) later_.push_back({value.node, {}});
        if (WritesNoLine(value) || !written_.Insert(value.name)) return;
        const bool quoted = IsIdentifier(value.name);
        file_.Append("$");
        file_.Append(value.name);
        file_.Append(subscripts_);
        if (quoted) file_.Append("\"");
        if (value.soleText != nullptr) {
            file_.AppendText(value.soleText);
        } else {
            text_.clear();
            value.node.appendText(text_, "DataElem");
            file_.Append(text_);
        }
        if (quoted) file_.Append("\"");
        file_.EndLine();
    }

    ToolFile& file_;
    std::vector<Pending>& later_;
    NameSet written_;
    std::string_view subscripts_;  // "[", the subscripts, "]="
    std::string text_;
};

// Every data element of the document in document order, in one walk that
// steps only into elements that may hold data elements. A data element
// writes its groups (its children up to its first nested data element, in
// order) when it is reached; what they and its later children hold of data
// elements comes after, in document order. The subscripts of a data
// element's lines are its tool's Index, and for an edge (a data element
// right inside another) its tool's Index and its own; each line writes them
// as "[" subscripts "]=". The last line puts the tool of the first data
// element into its magazine place.
class DocumentWriter final : private xmldom::ChildVisitor {
public:
    // Room for a tool's pending work from the start, rather than grown in
    // steps for every export of one tool.
    explicit DocumentWriter(ToolFile& file) : file_(file), groups_(file, later_) { later_.reserve(kPendingRoom); }

    void Write(const xmldom::Document& doc) {
        // Last in, first out: each element's pending work goes on in
        // reverse, so that it comes off in document order before what
        // follows the element.
        std::vector<Pending> stack;
        stack.reserve(kPendingRoom);
        stack.push_back({xmldom::NodeView(doc), {}});
        while (!stack.empty()) {
            const Pending next = std::move(stack.back());
            stack.pop_back();
            later_.clear();
            if (!next.edgeOf.empty()) {
                WriteDataElem(next.element, next.edgeOf, true);
            } else if (IsDataElem(next.element)) {
                // Met elsewhere than right inside a data element: a tool.
                WriteDataElem(next.element, std::to_string(ToolIndex(next.element)), false);
            } else {
                lookingInto_ = true;
                next.element.forEachChildElement(*this);
            }
            stack.insert(stack.end(), std::make_move_iterator(later_.rbegin()), std::make_move_iterator(later_.rend()));
        }
        if (!first_) ThrowError(err::kMissingObject);
        file_.WriteLine("$TC_MPP6[" + std::to_string(mag_) + "," + std::to_string(place_) +
                        "]=" + std::to_string(toolIndex_));
    }

private:
    static constexpr std::size_t kPendingRoom = 16;

    void WriteDataElem(xmldom::NodeView dataElem, const std::string& tool, bool edge) {
        if (!first_) {
            first_ = true;
            toolIndex_ = ToolIndex(dataElem);
            mag_ = PlaceAttribute(dataElem, "Mag");
            place_ = PlaceAttribute(dataElem, "Place");
        }
        tool_ = tool;
        subscripts_.assign("[").append(tool);
        if (edge) subscripts_.append(",").append(std::to_string(IndexOf(dataElem, true)));
        subscripts_.append("]=");
        lookingInto_ = false;
        groupsDone_ = false;
        dataElem.forEachChildElement(*this);
    }

    // A child of the data element being written, or of an element looked
    // into.
    void visit(const xmldom::ChildElement& child) override {
        if (lookingInto_) {
            if (MayHoldDataElem(child)) later_.push_back({child.node, {}});
            return;
        }
        groupsDone_ = groupsDone_ || text::EqualsIgnoringCase(child.name, "DATAELEM");
        if (groupsDone_ && child.name == "DataElem") {
            later_.push_back({child.node, tool_});
        } else if (groupsDone_ || IsTextElement(child)) {
            if (MayHoldDataElem(child)) later_.push_back({child.node, {}});
        } else {
            groups_.Write(child.node, subscripts_);
        }
    }

    ToolFile& file_;
    std::vector<Pending> later_;  // of the element at hand, in document order
    GroupWriter groups_;
    bool lookingInto_ = false;
    bool groupsDone_ = false;
    std::string tool_;
    std::string subscripts_;
    bool first_ = false;
    int16_t toolIndex_ = 0;
    int16_t mag_ = 0;
    int16_t place_ = 0;
};

// The entry line with the element's XML, a few KiB: assembled in one
// allocation.
std::string EntryTraceLine(const xmldom::Element& element) {
    constexpr std::string_view kStart = "XML2ASCII.XML2ASCII() Data: (";
    const std::string xml = element.xml();
    std::string line;
    line.reserve(kStart.size() + xml.size() + 1);
    line.append(kStart).append(xml).append(")");
    return line;
}

// An exchange folder that is not absolute would be taken relative to the
// host's working folder (an empty one would be the root folder).
void RequireExchangeFolder(const std::string& directory) {
    if (!directory.starts_with('/') || text::HoldsControl(directory) || directory.find('\0') != std::string::npos) {
        ThrowError(err::kInvalidArgument,
                   "Austauschordner ist kein absoluter Pfad ohne Steuerzeichen: " + text::EscapeControls(directory));
    }
}

}  // namespace

int32_t XML2ASCII(const std::string& directory, xmldom::Element& element, std::string& fileName,
                  ExportName& name) noexcept {
    fileName.clear();
    try {
        Trace().Write(kModule, EntryTraceLine(element));
        RequireExchangeFolder(directory);
        // Names that another writer holds are skipped; a failed export
        // leaves every name as it was, the new file going with the failure.
        for (int16_t tried = 0; tried < kLastFileNumber; ++tried) {
            ExportName taken = ExportName::Take(FileNameIn(directory, ExportName::NextNumber()));
            if (!taken) continue;
            Trace().Write(kModule, "XML2ASCII.Export2FileComplete() Dateiname: (" + taken.Path() + ")");
            ToolFile file(taken.Path());
            file.WriteLine("CHANDATA(1)");
            DocumentWriter(file).Write(element.ownerDocument());
            files::FileIdentity identity;
            if (!file.Close(taken.Replaces(), identity)) continue;
            taken.Published(identity);
            fileName = taken.Path();
            name = std::move(taken);
            element = xmldom::Element();
            return 0;
        }
        ThrowError(err::kPathFileAccess,
                   "alle Namen Tool001.wzd bis Tool099.wzd sind belegt in " + text::EscapeControls(directory));
    } catch (...) {
        return ReportCurrentFailure(kModule, 10, "XML2ASCII.XML2ASCII ");
    }
}

int32_t XML2ASCII(const std::string& directory, xmldom::Element& element, std::string& fileName) noexcept {
    ExportName name;
    return XML2ASCII(directory, element, fileName, name);
}

}  // namespace kestwick
