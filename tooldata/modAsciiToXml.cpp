#include "tooldata/modAsciiToXml.h"

#include <algorithm>
#include <optional>

#include <kestwick/base/Error.h>
#include "base/Files.h"
#include "base/Text.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/XMLDomHelper.h"
#include "tooldata/BlockReader.h"
#include "tooldata/ToolTreeBuilder.h"

namespace kestwick {

namespace {

constexpr int32_t kModule = trace::kAsciiToXml;

// A failure report of the reader. Its callers learn only whether the file
// was read, so the report number stays in the trace.
void Report(int32_t code, const std::string& text) { (void)ReportFailure(kModule, code, text); }

// Results of ParseNextLine.
constexpr int16_t kLineRead = 0;
constexpr int16_t kEndOfFile = 1;
constexpr int16_t kFailed = -1;

// The reader's state, one per thread and reached only through Reader():
// the file being converted and its lines. The decimal separator is the
// locale's, looked up once per conversion: a thread's locale does not
// change while it converts. valueText holds the current value's text when
// it has to be written rather than taken from the line.
struct ReaderState {
    std::string path;
    std::uint64_t maxFileBytes = kMaxToolDataFileBytes;
    BlockReader file;
    std::string separator;
    std::string valueText;
};

ReaderState& Reader() {
    thread_local ReaderState state;
    return state;
}

// A line as messages show it: at most 200 characters, control characters
// (which a terminal may act on) written as \xNN or \uNNNN, and so are bytes
// that are no UTF-8.
std::string LineForMessage(std::string_view line) {
    constexpr std::size_t kMaxCharacters = 200;
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size() && characters < kMaxCharacters; ++characters) {
        const text::ShownCharacter character = text::CharacterAt(line, i);
        text::AppendShown(shown, line, i, character);
        i += character.length;
    }
    if (characters == kMaxCharacters && text::Utf8Length(line) > kMaxCharacters) shown += "...";
    return shown;
}

// The current line for a failure's text, with its number.
std::string CurrentLine(const ReaderState& reader) {
    return LineForMessage(reader.file.Line()) + " (Zeile " + std::to_string(reader.file.LineNumber()) + ")";
}

// Opens the current file, or the bytes read from it when they are given,
// for reading from its start.
bool OpenAt(ReaderState& reader, const std::string_view* bytes) {
    try {
        if (bytes == nullptr) {
            reader.file.Open(reader.path, reader.maxFileBytes);
        } else if (bytes->size() > reader.maxFileBytes) {
            ThrowError(err::kPathFileAccess, files::TooLargeReason(reader.maxFileBytes));
        } else {
            reader.file.OpenBytes(*bytes);
        }
        return true;
    } catch (...) {
        Report(5000, "modAsciiToXml.OpenAt: Fehler beim Öffnen von " + reader.path + ": " + CurrentError().description);
        return false;
    }
}

// Reads the next line that is not empty after its preparation and parses
// it. A failing line ends the conversion.
int16_t ParseNextLine(ReaderState& reader, ParsedLine& line) {
    for (;;) {
        switch (reader.file.ReadLine()) {
        case BlockReader::Result::End: return kEndOfFile;
        case BlockReader::Result::Failed:
            Report(5005, "modAsciiToXml.ReadLine: Fehler beim Lesen einer Zeile von " + reader.path + ": " +
                             reader.file.FailureReason());
            return kFailed;
        case BlockReader::Result::TooLong:
            Report(5003, "modAsciiToXml.ParseNextLine:Fehler in Zeile: " + CurrentLine(reader) + ": länger als 1 MiB");
            return kFailed;
        case BlockReader::Result::Line: break;
        }
        line = ParseLine(reader.file.Line(), reader.separator, reader.valueText);
        switch (line.kind) {
        case LineKind::Empty: continue;
        case LineKind::Text:
        case LineKind::Assignment: return kLineRead;
        case LineKind::Faulty:
            Report(5003, "modAsciiToXml.ParseNextLine:Fehler in Zeile: " + CurrentLine(reader));
            return kFailed;
        case LineKind::FaultyAssignment:
            Report(5004, "modAsciiToXml.ParseVar:Fehler in Zeile: " + CurrentLine(reader));
            return kFailed;
        }
    }
}

// Reads the lines into the tree; false when a line fails.
bool ScanLines(ReaderState& reader, ToolTreeBuilder& tree, const std::function<void()>& afterLine) {
    ParsedLine line;
    for (;;) {
        // Most lines are plain assignments: read in place.
        if (const ToolTreeBuilder::Taken taken =
                tree.AddLinesInPlace(reader.file.UnreadBytes(), reader.separator, reader.valueText);
            taken.lines > 0) {
            reader.file.TakeLines(taken.lines, taken.bytes, taken.last);
        } else {
            const int16_t code = ParseNextLine(reader, line);
            if (code == kEndOfFile) return true;
            if (code != kLineRead) return false;
            if (line.kind == LineKind::Assignment) {
                tree.AddVariable(line);
            } else {
                tree.AddText(line.name, line.text);
            }
        }
        // Taken whether or not anyone is told: the lines read in place stop
        // at the first that brought elements since the last call.
        if (tree.TakeAdded() && afterLine) afterLine();
    }
}

bool ScanFile(ReaderState& reader, const xmldom::Document& doc, const std::function<void()>& afterLine) {
    std::optional<ToolTreeBuilder> tree;
    try {
        const xmldom::Element toolList = doc.appendElement("ToolList");
        xmlAttrAppend(toolList, "dataFormat", "krn510a");
        tree.emplace(toolList);
        const bool whole = ScanLines(reader, *tree, afterLine);
        tree->Finish();
        return whole;
    } catch (...) {
        Report(5001, "modAsciiToXml.ScanFile: Fehler beim Handling mit dem XML-Dokument");
        // What was built before the failure goes into the partial document.
        try {
            if (tree) tree->Finish();
        } catch (...) {
            // Memory ran out again: the document keeps what reached it.
        }
        return false;
    }
}

// Saves what the conversion built beside the file and says where, or why
// nothing was saved.
void SavePartialDocument(const std::string& path, const xmldom::Document& doc) {
    const std::string prefix = "modAsciiToXml.AsciiToXml: Fehler bei des Wandlung von ASCII nach XML. ";
    if (!doc.documentElement()) {
        Report(5002, prefix + "Es wurde kein XML-Dokument erzeugt.");
        return;
    }
    std::string partial;
    try {
        // Written beside the name and given a name no file holds, so that
        // the file a failed conversion names is never replaced; it holds the
        // file's values, so no one may read it who may not read the file.
        files::NewFile file(PartialDocumentPath(path), files::PermissionsOf(path));
        doc.writeText([&file](std::string_view piece) { file.Write(piece); });
        partial = file.PublishNew();
    } catch (...) {
        Report(5002, prefix + "Das bisher erzeugte XML-Dokument kann nicht gespeichert werden: " +
                         CurrentError().description);
        return;
    }
    Report(5002, prefix + "Bisher erzeugtes XML-Dokument liegt unter: " + partial);
}

}  // namespace

std::string PartialDocumentPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The last four characters of the name, when it has a character before them.
    std::size_t cut = path.size();
    std::size_t characters = 0;
    while (cut > nameStart && characters < 4) {
        --cut;
        if (!text::IsUtf8Continuation(static_cast<unsigned char>(path[cut]))) ++characters;
    }
    const std::string_view ending = std::string_view(path).substr(cut);
    if (characters == 4 && cut > nameStart && ending.front() == '.' && !text::EqualsIgnoringCase(ending, ".xml")) {
        return path.substr(0, cut) + ".xml";
    }
    return path + ".xml";
}

bool AsciiToXml(const std::string& path, const xmldom::Document& doc) noexcept {
    return ConvertAsciiFile(path, doc, {});
}

namespace {

// Converts the file, or the bytes read from it when they are given.
bool Convert(const std::string& path, const std::string_view* bytes, const xmldom::Document& doc,
             const AsciiConversion& how, const std::function<void()>& afterLine) noexcept {
    ReaderState& reader = Reader();
    // The file is closed here, however the conversion ends, before the
    // partial document is saved beside it.
    struct CloseAtEnd {
        BlockReader& file;
        ~CloseAtEnd() { file.Close(); }
    };
    try {
        reader.path = path;
        reader.maxFileBytes = how.maxFileBytes;
        reader.separator = LocaleDecimalSeparator();
        bool converted = false;
        {
            const CloseAtEnd closing{reader.file};
            converted = OpenAt(reader, bytes) && ScanFile(reader, doc, afterLine);
        }
        if (!converted && how.savePartialDocument) SavePartialDocument(path, doc);
        return converted;
    } catch (...) {
        // A failing trace service, or memory running out outside the scan:
        // reported where a trace service can take it.
        // The caller learns of it from the result.
        (void)ReportCurrentFailure(kModule, 5002, "modAsciiToXml.AsciiToXml: ");
        return false;
    }
}

}  // namespace

bool ConvertAsciiFile(const std::string& path, const xmldom::Document& doc, const AsciiConversion& how) noexcept {
    return Convert(path, nullptr, doc, how, {});
}

bool ConvertAsciiFile(const std::string& path, const xmldom::Document& doc, const AsciiConversion& how,
                      const std::function<void()>& afterLine) noexcept {
    return Convert(path, nullptr, doc, how, afterLine);
}

bool ConvertAsciiBytes(const std::string& path, std::string_view bytes, const xmldom::Document& doc,
                       const AsciiConversion& how) noexcept {
    return Convert(path, &bytes, doc, how, {});
}

bool ParseVar(std::string_view line, std::string& name, int16_t& number, int16_t& first, int16_t& second,
              VarValue& value) {
    name.clear();
    number = first = second = -1;
    try {
        ParsedLine parts;
        SplitVar(line, LocaleDecimalSeparator(), parts, value);
        name.assign(parts.name);
        number = parts.number;
        first = parts.first;
        second = parts.second;
        return true;
    } catch (...) {
        try {
            Report(5004, "modAsciiToXml.ParseVar:Fehler in Zeile: " + LineForMessage(line));
        } catch (...) {
            // Without a trace service the failure shows in the result alone.
        }
        return false;
    }
}

}  // namespace kestwick
