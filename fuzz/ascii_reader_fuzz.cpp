// Fuzz target of the ASCII tool-data reader: any bytes as a tool-data file.
// The reader must return its Boolean without crashing, leaking or running
// into undefined behaviour, and a file it takes whole must give a document
// whose root is ToolList, and whose text, written as it grows (as to-xml
// writes it), is the text of the whole document. Each line read in place
// (a plain assignment or comment line, or one that continues the
// assignment before it) gives what the general parse of the line gives, and
// the file with a CR before each LF, which the reading drops and which keeps
// every line off the ways in place, gives the same result and document.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "fuzz/FuzzWorkspace.h"
#include "tooldata/BlockReader.h"
#include "tooldata/Continuation.h"
#include "tooldata/LineParser.h"
#include "tooldata/modAsciiToXml.h"
#include "xmldom/StreamedText.h"

namespace {

using namespace kestwick;

// The file's text as to-xml writes it, in either form; empty when the
// reader does not take the file.
std::string StreamedConversion(const std::string& input, bool indented) {
    std::string text;
    const xmldom::Document doc = xmldom::Document::create();
    xmldom::StreamedText streamed(
        doc, [&text](std::string_view piece) { text += piece; }, indented);
    if (!ConvertAsciiFile(input, doc, {.savePartialDocument = false}, [&streamed] { streamed.writeCompleted(); })) {
        return {};
    }
    streamed.finish();
    return text;
}

std::string WholeText(const xmldom::Document& doc, bool indented) {
    std::string text;
    doc.writeText([&text](std::string_view piece) { text += piece; }, {.indented = indented, .declaration = false});
    return text;
}

bool SameParts(const ParsedLine& a, const ParsedLine& b) {
    return a.kind == b.kind && a.name == b.name && a.number == b.number && a.first == b.first && a.second == b.second &&
           a.text == b.text && a.plainSubscripts == b.plainSubscripts;
}

// The bytes with a CR before each LF.
std::string WithCarriageReturns(std::string_view bytes) {
    std::string marked;
    for (const char c : bytes) {
        if (c == '\n') marked += '\r';
        marked += c;
    }
    return marked;
}

// The bytes with a CR before each LF, which the reading drops and which
// sends every line the general way, give the same result and document.
void CheckGeneralWayGivesTheSame(std::string_view bytes, bool converted, const xmldom::Document& doc) {
    // A longer line could pass the reader's limit on lines with its CR.
    if (bytes.size() > BlockReader::kMaxLineBytes) return;
    const xmldom::Document general = xmldom::Document::create();
    const bool generalConverted =
        ConvertAsciiBytes("input.wzd", WithCarriageReturns(bytes), general, {.savePartialDocument = false});
    if (generalConverted != converted || WholeText(general, false) != WholeText(doc, false)) std::abort();
}

// Bytes the reading translates: a line with them is read the general way.
bool IsTranslated(std::string_view line) {
    for (const char c : line) {
        if (c == '\r' || c == '\t' || static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

void CheckLinesReadInPlace(std::string_view bytes) {
    std::string plainScratch;
    std::string continuedScratch;
    std::string generalScratch;
    Continuation continuation;
    // The assignment the continuation was set to.
    std::string setName;
    int16_t setFirst = -1;
    int16_t setSecond = -1;
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
        const std::string_view line = bytes.substr(0, lf);
        ParsedLine plain;
        std::size_t length = 0;
        const bool readPlain = ParsePlainLine(bytes, ".", plainScratch, plain, length);
        ContinuedAssignment continued;
        const bool continues = continuation.Parse(bytes, ".", continuedScratch, continued);
        const ParsedLine general = ParseLine(line, ".", generalScratch);
        if ((readPlain || continues) && IsTranslated(line)) std::abort();
        if (readPlain && (length != lf || !SameParts(plain, general))) std::abort();
        if (continues) {
            if (continued.length != lf || general.kind != LineKind::Assignment || continued.text != general.text ||
                continued.elementName != std::string(general.name.substr(1)) + std::to_string(general.number) ||
                general.name != setName || general.first != setFirst || general.second != setSecond) {
                std::abort();
            }
        }
        if (general.kind == LineKind::Assignment) {
            continuation.Set(general.name, general.first, general.second, general.plainSubscripts);
            setName = general.name;
            setFirst = general.first;
            setSecond = general.second;
        }
        bytes.remove_prefix(lf + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckLinesReadInPlace({reinterpret_cast<const char*>(data), size});
    const fuzz::Workspace& work = fuzz::Work();
    const std::string input = work.WriteFile("input.wzd", data, size);

    const xmldom::Document doc = xmldom::Document::create();
    const bool converted = AsciiToXml(input, doc);
    if (converted && doc.documentElement().nodeName() != "ToolList") std::abort();
    CheckGeneralWayGivesTheSame({reinterpret_cast<const char*>(data), size}, converted, doc);
    for (const bool indented : {false, true}) {
        if (converted && StreamedConversion(input, indented) != WholeText(doc, indented)) std::abort();
    }

    // The reader's state after the conversion: an assignment that fails
    // names the last line read in its trace.
    std::string name;
    int16_t number = 0;
    int16_t first = 0;
    int16_t second = 0;
    VarValue value;
    if (ParseVar("$TC_TP1[1]=x", name, number, first, second, value)) std::abort();

    ::unlink(input.c_str());
    ::unlink((work.folder + "/input.xml").c_str());
    work.EndInput();
    return 0;
}
