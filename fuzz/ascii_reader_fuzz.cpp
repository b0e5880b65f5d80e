// Fuzz target of the ASCII tool-data reader: any bytes as a tool-data file.
// The reader must return its Boolean without crashing, leaking or running
// into undefined behaviour, and a file it takes whole must give a document
// whose root is ToolList.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/HostFactory.h"
#include "sim/host/SimFactory.h"
#include "tooldata/modAsciiToXml.h"
#include "xmldom/XmlDom.h"

namespace {

using namespace kestwick;

// A folder of this process's own for the input file and the partial
// document, removed when the fuzzer exits.
struct Workspace {
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestwick-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        input = folder + "/input.wzd";
        partial = folder + "/input.xml";
        host = std::make_shared<sim::SimFactory>();
        host::InstallHostFactory(host);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string input;
    std::string partial;
    std::shared_ptr<sim::SimFactory> host;
};

Workspace& Work() {
    static Workspace workspace;
    return workspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Workspace& work = Work();
    std::FILE* file = std::fopen(work.input.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    const xmldom::Document doc = xmldom::Document::Create();
    const bool converted = AsciiToXml(work.input, doc);
    if (converted && doc.documentElement().nodeName() != "ToolList") std::abort();

    ::unlink(work.input.c_str());
    ::unlink(work.partial.c_str());
    work.host->TraceService()->Clear();
    return 0;
}
