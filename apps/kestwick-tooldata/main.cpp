// kestwick-tooldata: converts ASCII tool-data files into the tool-data XML
// document and documents back into ASCII files, with the component's own
// reader and export, for checking or repairing tool-data files by hand.
//
//   kestwick-tooldata to-xml FILE [-o OUT] [--trace]
//   kestwick-tooldata to-ascii FILE.xml [-o OUT] [--trace]
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Files.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"

namespace {

using namespace kestwick;

constexpr const char* kProgram = "kestwick-tooldata";

constexpr const char* kHelp = R"(usage: kestwick-tooldata COMMAND FILE [-o OUT] [--trace]

Converts tool-data files with the component's own reader and export.

commands:
  to-xml FILE        reads the ASCII tool-data file (Windows-1252) and writes
                     the tool-data XML document (UTF-8). When a line cannot be
                     read, the reason and the line's number go to standard
                     error and the document as far as it was built is saved
                     beside FILE: ".xml" in place of a final "." and three
                     characters (other than ".xml"), or else appended.
  to-ascii FILE.xml  exports the tool of the XML document (UTF-8, UTF-16 with
                     byte-order mark, ISO-8859-1 or Windows-1252, as it
                     declares) as an ASCII tool-data file (Windows-1252,
                     CR LF line ends).

FILE must be a regular file. Lines over 1 MiB and control characters other
than TAB fail the conversion.

options:
  -o OUT             writes to OUT instead of standard output: to a new file
                     beside OUT, renamed over it when complete, so that a
                     link named OUT is replaced, not written through; OUT
                     must not be the input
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
    try {
        files::ReplaceFile(*options.output, bytes);
        return 0;
    } catch (const Error& failure) {
        return Fail("cannot write " + *options.output + ": " + failure.description);
    }
}

int ToXml(const Options& options, const sim::SimTraceService& trace) {
    const xmldom::Document doc = xmldom::Document::create();
    if (!AsciiToXml(options.file, doc)) return FailWithReports(options, trace);
    return WriteOutput(options, doc.xml() + "\n");
}

// A folder of its own for the export, removed when done and, through the
// pending files, when a signal ends the program.
class ExportFolder {
public:
    ExportFolder() : folderHandle_(files::RememberPending(folder_.Path())) {}
    ~ExportFolder() {
        files::ForgetPending(fileHandle_);
        files::ForgetPending(folderHandle_);
    }
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;
    const std::string& Path() const { return folder_.Path(); }
    // The export's file, removed with the folder.
    void Holds(const std::string& file) { fileHandle_ = files::RememberPending(file); }

private:
    sim::TempFolder folder_;
    int folderHandle_;
    int fileHandle_ = -1;
};

int ToAscii(const Options& options, const sim::SimTraceService& trace) {
    const xmldom::Document doc = xmldom::Document::load(options.file);
    xmldom::Element tool = doc.selectSingleNode("//DataElem").asElement();
    ExportFolder folder;
    // The first export of the process writes Tool001.wzd.
    folder.Holds(folder.Path() + "/Tool001.wzd");
    std::string fileName;
    if (XML2ASCII(folder.Path(), tool, fileName) != 0) return FailWithReports(options, trace);
    return WriteOutput(options, files::ReadAll(fileName));
}

// SIGINT and SIGTERM remove the files being written, then end the program
// as the signal would.
void EndOnSignal(int signal) {
    files::RemovePendingFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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

    // Refused before anything is read: writing the output would replace the
    // input.
    if (options->output && files::SameFile(options->file, *options->output)) {
        std::cerr << kProgram << ": -o names the input file " << options->file << '\n';
        return 2;
    }
    std::signal(SIGINT, EndOnSignal);
    std::signal(SIGTERM, EndOnSignal);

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
