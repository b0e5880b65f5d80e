// Fuzz target of the ASCII tool-data reader: any bytes as a tool-data file.
// The reader must return its Boolean without crashing, leaking or running
// into undefined behaviour, and a file it takes whole must give a document
// whose root is ToolList.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <kestwick/xmldom/XmlDom.h>
#include "fuzz/FuzzWorkspace.h"
#include "tooldata/modAsciiToXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestwick;
    const fuzz::Workspace& work = fuzz::Work();
    const std::string input = work.WriteFile("input.wzd", data, size);

    const xmldom::Document doc = xmldom::Document::create();
    const bool converted = AsciiToXml(input, doc);
    if (converted && doc.documentElement().nodeName() != "ToolList") std::abort();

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
