// kestwick-tooldata: converts ASCII tool-data files into the tool-data XML
// document and documents back into ASCII files, with the component's own
// reader and export, for checking or repairing tool-data files by hand.
//
//   kestwick-tooldata to-xml FILE [-o OUT] [--trace]
//   kestwick-tooldata to-ascii FILE.xml [-o OUT] [--trace]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "host/HostFactory.h"
#include "sim/host/SimFactory.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"
#include "xmldom/XmlDom.h"

namespace {

namespace fs = std::filesystem;
using namespace kestwick;

constexpr const char* kProgram = "kestwick-tooldata";

constexpr const char* kHelp = R"(usage: kestwick-tooldata COMMAND FILE [-o OUT] [--trace]

Converts tool-data files with the component's own reader and export.

commands:
  to-xml FILE        reads the ASCII tool-data file (Windows-1252) and writes
                     the tool-data XML document (UTF-8). When a line cannot be
                     read, the reason goes to standard error and the document
                     as far as it was built is saved beside FILE with ".xml"
                     in place of its last four characters.
  to-ascii FILE.xml  exports the tool of the XML document as an ASCII
                     tool-data file (Windows-1252, CR LF line ends).

options:
  -o OUT             writes to OUT instead of standard output
  --trace            prints every trace entry of the component to standard
                     error
  --help             shows this text

Numbers in the document follow LC_NUMERIC (LC_NUMERIC=de_DE.UTF-8 gives
decimal commas). Exit status: 0 done, 1 the conversion failed, 2 wrong usage.
)";

struct Options {
    std::string command;
    std::string file;
    std::optional<std::string> output;
    bool trace = false;
    bool help = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "-o" && i + 1 < argc) {
            options.output = argv[++i];
        } else if (arg.starts_with('-') || positional == 2) {
            return std::nullopt;
        } else {
            (positional++ == 0 ? options.command : options.file) = arg;
        }
    }
    if (options.help) return options;
    if (positional != 2 || (options.command != "to-xml" && options.command != "to-ascii")) return std::nullopt;
    return options;
}

int Fail(const std::string& reason) {
    std::cerr << kProgram << ": " << reason << '\n';
    return 1;
}

// The failures the component reported, one per line, unless --trace has
// printed them already.
int FailWithReports(const Options& options, const sim::SimTraceService& trace) {
    if (options.trace) return 1;
    for (const sim::TraceEntry& entry : trace.Errors()) Fail(entry.text);
    return 1;
}

int WriteOutput(const Options& options, const std::string& bytes) {
    if (!options.output) {
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        return written && std::fflush(stdout) == 0 ? 0 : Fail("cannot write to standard output");
    }
    std::ofstream out(*options.output, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out ? 0 : Fail("cannot write " + *options.output);
}

int ToXml(const Options& options, const sim::SimTraceService& trace) {
    const xmldom::Document doc = xmldom::Document::create();
    if (!AsciiToXml(options.file, doc)) return FailWithReports(options, trace);
    return WriteOutput(options, doc.xml() + "\n");
}

// A folder of its own for the export, removed when done.
class ExportFolder {
public:
    ExportFolder() {
        std::string pattern = (fs::temp_directory_path() / "kestwick-tooldata-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ThrowError(err::kPathFileAccess, "no temporary folder");
        path_ = pattern;
    }
    ~ExportFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

int ToAscii(const Options& options, const sim::SimTraceService& trace) {
    const xmldom::Document doc = xmldom::Document::load(options.file);
    xmldom::Element tool = doc.selectSingleNode("//DataElem").asElement();
    const ExportFolder folder;
    std::string fileName;
    if (XML2ASCII(folder.Path(), tool, fileName) != 0) return FailWithReports(options, trace);
    std::ifstream in(fileName, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return WriteOutput(options, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: kestwick-tooldata {to-xml FILE | to-ascii FILE.xml} [-o OUT] [--trace]\n"
                  << "       kestwick-tooldata --help\n";
        return 2;
    }
    if (options->help) {
        std::cout << kHelp;
        return 0;
    }

    const auto factory = std::make_shared<sim::SimFactory>();
    if (options->trace) factory->TraceService()->PrintTo(std::cerr);
    host::InstallHostFactory(factory);
    try {
        return options->command == "to-xml" ? ToXml(*options, *factory->TraceService())
                                            : ToAscii(*options, *factory->TraceService());
    } catch (...) {
        return Fail(CurrentError().description);
    }
}
