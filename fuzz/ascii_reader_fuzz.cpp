// Fuzz target of the ASCII tool-data reader: any bytes as a tool-data file.
// The reader must return its Boolean without crashing, leaking or running
// into undefined behaviour, and a file it takes whole must give a document
// whose root is ToolList, and whose text, written as it grows (as to-xml
// writes it), is the text of the whole document.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <kestwick/xmldom/XmlDom.h>
#include "fuzz/FuzzWorkspace.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Workspace& work = fuzz::Work();
    const std::string input = work.WriteFile("input.wzd", data, size);

    const xmldom::Document doc = xmldom::Document::create();
    const bool converted = AsciiToXml(input, doc);
    if (converted && doc.documentElement().nodeName() != "ToolList") std::abort();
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
