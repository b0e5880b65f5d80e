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

#include <pugixml.hpp>

#include "common/Trace.h"
#include "common/Numbers.h"
#include "common/TraceModules.h"
#include "base/Error.h"
#include "base/Text.h"
#include "tooldata/Cp1252.h"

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
        std::replace_if(line_.begin(), line_.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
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

bool IsDataElem(pugi::xml_node node) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == "DataElem";
}

// The data elements of a document, in document order.
class DataElemCollector : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        if (IsDataElem(node)) found.push_back(node);
        return true;
    }
    std::vector<pugi::xml_node> found;
};

int16_t ToolIndex(pugi::xml_node dataElem) {
    const pugi::xml_attribute index = dataElem.attribute("Index");
    return index ? TextToInt16(index.value()) : int16_t{0};
}

// Mag and Place of the tool being unloaded: 0 when absent or no number.
int16_t PlaceAttribute(pugi::xml_node dataElem, const char* name) {
    const pugi::xml_attribute attribute = dataElem.attribute(name);
    if (!attribute) return 0;
    const std::optional<double> value = ParseLocaleNumber(attribute.value());
    return value ? RoundToInt16(*value) : int16_t{0};
}

// The subscripts of a data element's lines: a tool's own Index, and for an
// edge its tool's Index and its own.
std::string SubscriptText(pugi::xml_node dataElem) {
    pugi::xml_node tool = dataElem;
    while (IsDataElem(tool.parent())) tool = tool.parent();
    std::string text = std::to_string(ToolIndex(tool));
    if (tool != dataElem) text.append(",").append(dataElem.attribute("Index").value());
    return text;
}

// The text content of an element: all text below it, in document order.
// Walked without recursion, so that no nesting depth can exhaust the stack.
void AppendTextContent(pugi::xml_node element, std::string& text) {
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && node.parent() != element) node = node.parent();
        node = node.next_sibling();
    }
}

void WriteGroup(ToolFile& file, pugi::xml_node group, const std::string& subscripts) {
    if (std::string_view(group.name()) == "FIX_TEXT") return;
    std::string line;
    for (const pugi::xml_node value : group.children()) {
        const std::string_view name = value.name();
        if (value.type() != pugi::node_element || name == "FIX_TEXT" || IsTextElement(name)) continue;
        // Identifiers are texts; the host computer expects them quoted.
        const char* quote = text::ContainsIgnoringCase(name, "TC_TP2") ? "\"" : "";
        line.assign("$").append(name).append("[").append(subscripts).append("]=").append(quote);
        // A group that holds a name twice writes the first one's text for both.
        AppendTextContent(group.child(value.name()), line);
        file.WriteLine(line.append(quote));
    }
}

// The groups of a data element up to its first nested data element; each
// group name takes every group of that name in the element.
void WriteDataElem(ToolFile& file, pugi::xml_node dataElem) {
    const std::string subscripts = SubscriptText(dataElem);
    for (const pugi::xml_node child : dataElem.children()) {
        const std::string_view name = child.name();
        if (child.type() != pugi::node_element || IsTextElement(name)) continue;
        if (text::EqualsIgnoringCase(name, "DATAELEM")) break;
        for (const pugi::xml_node group : dataElem.children(child.name())) WriteGroup(file, group, subscripts);
    }
}

void WriteDocument(ToolFile& file, pugi::xml_document& doc) {
    DataElemCollector dataElems;
    doc.traverse(dataElems);
    if (dataElems.found.empty()) ThrowError(err::kMissingObject);
    const pugi::xml_node first = dataElems.found.front();
    const int16_t toolIndex = ToolIndex(first);
    const int16_t mag = PlaceAttribute(first, "Mag");
    const int16_t place = PlaceAttribute(first, "Place");
    for (const pugi::xml_node dataElem : dataElems.found) WriteDataElem(file, dataElem);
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
        WriteDocument(file, element.ownerDocument().pugiDocument());
        file.Close();
        element = xmldom::Element();
        return 0;
    } catch (...) {
        return ReportCurrentFailure(kModule, 10, "XML2ASCII.XML2ASCII ");
    }
}

}  // namespace kestwick
