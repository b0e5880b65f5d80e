#include "tooldata/ModXML2ASCII.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/base/Error.h>
#include "base/Cp1252.h"
#include "base/Text.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"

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

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path) {
    const int number = errno == EACCES || errno == EPERM ? err::kPermissionDenied : err::kPathFileAccess;
    ThrowError(number, what + path);
}

// The export file: lines in Windows-1252, each ended by CR LF.
class ToolFile {
public:
    explicit ToolFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) ThrowFileError("Datei kann nicht angelegt werden: ", path_);
    }
    ~ToolFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    ToolFile(const ToolFile&) = delete;
    ToolFile& operator=(const ToolFile&) = delete;

    // A line break inside a value would end the line early and make the
    // rest of the value a line of its own: breaks are written as blanks,
    // as the reader reads a TAB.
    void WriteLine(std::string_view text) {
        line_.clear();
        cp1252::AppendAsCp1252(line_, text);
        std::replace_if(
            line_.begin(), line_.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        line_ += "\r\n";
        if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) {
            ThrowFileError("Datei kann nicht geschrieben werden: ", path_);
        }
    }

    // Closes the file; a failure to write its last block fails here.
    void Close() {
        std::FILE* file = file_;
        file_ = nullptr;
        if (std::fclose(file) != 0) ThrowFileError("Datei kann nicht geschrieben werden: ", path_);
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string line_;
};

// Text elements of the reader carry no variable.
bool IsTextElement(std::string_view name) { return name == "Comment" || name == "Header" || name == "Other"; }

bool IsDataElem(xmldom::NodeView node) { return node.isElement() && node.name() == "DataElem"; }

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

// The names of one group's values seen so far: open addressing in a table
// kept from group to group, so that a group costs no allocation, and
// emptied slot by slot, so that a small group after a large one costs
// little.
class NameSet {
public:
    // True when the name was not in the set.
    bool Insert(std::string_view name) {
        if ((used_.size() + 1) * 2 > slots_.size()) Grow();
        std::size_t i = Hash(name) & (slots_.size() - 1);
        for (; slots_[i].data() != nullptr; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == name) return false;
        }
        slots_[i] = name;
        used_.push_back(i);
        return true;
    }

    void Clear() {
        for (const std::size_t i : used_) slots_[i] = {};
        used_.clear();
    }

private:
    static std::size_t Hash(std::string_view name) {
        std::size_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return hash;
    }

    void Grow() {
        std::vector<std::string_view> names;
        for (const std::size_t i : used_) names.push_back(slots_[i]);
        constexpr std::size_t kInitialSlots = 64;
        slots_.assign(std::max(kInitialSlots, slots_.size() * 2), {});
        used_.clear();
        for (const std::string_view name : names) Insert(name);
    }

    std::vector<std::string_view> slots_;  // a power of two of them; empty: no data
    std::vector<std::size_t> used_;
};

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
    const xmldom::NodeView root = doc.view();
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

        ::unlink(fileName.c_str());  // a file that stays is refused below
        std::error_code ignored;
        if (std::filesystem::exists(fileName, ignored)) {
            ThrowError(err::kPathFileAccess, "Datei kann nicht ersetzt werden: " + fileName);
        }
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
