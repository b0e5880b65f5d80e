// kestwick-tooldata: converts ASCII tool-data files into the tool-data XML
// document and documents back into ASCII files, with the component's own
// reader and export, for checking or repairing tool-data files by hand.
// The options are in kHelp and kestwick-tooldata.1.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Files.h"
#include "sim/files/TestFileSystems.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"
#include "xmldom/StreamedText.h"

namespace {

using namespace kestwick;

constexpr const char* kProgram = "kestwick-tooldata";

constexpr const char* kHelp = R"(usage: kestwick-tooldata [options] COMMAND FILE

Converts tool-data files with the component's own reader and export.

commands:
  to-xml FILE        reads the ASCII tool-data file (Windows-1252) and writes
                     the tool-data XML document (UTF-8). When a line cannot be
                     read, the reason and the line's number go to standard
                     error and the document as far as it was built is saved
                     beside FILE: ".xml" in place of a final "." and three
                     characters (other than ".xml"), or else appended; a file
                     of that name is never replaced: the document then takes
                     the first free name NAME.1.xml to NAME.99.xml, and the
                     message names it. From standard input nothing is saved.
  to-ascii FILE.xml  exports the tool of the XML document (UTF-8, UTF-16 with
                     byte-order mark, ISO-8859-1 or Windows-1252, as it
                     declares) as an ASCII tool-data file (Windows-1252,
                     CR LF line ends).

FILE "-" is standard input; otherwise it must be a regular file. Lines over
1 MiB and control characters other than TAB fail the conversion.

options:
  -o, --output=OUT   writes to OUT instead of standard output ("-"): to a new
                     file beside OUT, renamed over it when complete, so that a
                     link named OUT is replaced, not written through; OUT
                     must not be the input and is readable to no more than
                     FILE is
  --indent           writes the XML document indented, one element a line
  --max-file-size=BYTES
                     refuses input larger than BYTES (default 67108864, 64 MiB)
  --trace            prints every trace entry of the component to standard
                     error
  -h, --help         shows this text
  --version          shows the version

Numbers in the document follow LC_NUMERIC (LC_NUMERIC=de_DE.UTF-8 gives
decimal commas). Exit status: 0 done, 1 the conversion failed, 2 wrong usage.
)";

struct Options {
    std::string command;
    std::string file;
    std::string output = "-";
    bool indent = false;
    bool trace = false;
    std::uint64_t maxFileBytes = kMaxToolDataFileBytes;
};

bool IsStandardStream(const std::string& name) { return name == "-"; }

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << kProgram << ": " << problem << "\n"
              << "Try 'kestwick-tooldata --help' for more information.\n";
    std::exit(2);
}

// Writes the text to standard output and ends the program: 0, or 1 when
// the write failed.
[[noreturn]] void PrintAndExit(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) std::cerr << kProgram << ": cannot write to standard output\n";
    std::exit(written ? 0 : 1);
}

Options ParseOptions(int argc, char** argv) {
    enum : int { kIndent = 256, kMaxSize, kTrace, kVersion };
    static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                   {"indent", no_argument, nullptr, kIndent},
                                   {"max-file-size", required_argument, nullptr, kMaxSize},
                                   {"trace", no_argument, nullptr, kTrace},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
    Options options;
    opterr = 0;  // the messages below name the problem
    for (int c = 0; (c = ::getopt_long(argc, argv, ":ho:", kLong, nullptr)) != -1;) {
        switch (c) {
        case 'o': options.output = optarg; break;
        case kIndent: options.indent = true; break;
        case kMaxSize: {
            const std::string_view text(optarg);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.maxFileBytes);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || options.maxFileBytes == 0) {
                Usage("--max-file-size needs a whole number of bytes above 0, not '" + std::string(text) + "'");
            }
            break;
        }
        case kTrace: options.trace = true; break;
        case 'h': PrintAndExit(kHelp);
        case kVersion: PrintAndExit(std::string(kProgram) + " " KESTWICK_VERSION "\n");
        case ':': Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: Usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    const int positional = argc - optind;
    if (positional == 0) Usage("a command is missing: to-xml or to-ascii");
    options.command = argv[optind];
    if (options.command != "to-xml" && options.command != "to-ascii") {
        Usage("unknown command '" + options.command + "': to-xml or to-ascii");
    }
    if (positional == 1) Usage(options.command + " needs a FILE ('-' for standard input)");
    if (positional > 2) Usage(std::string("unexpected argument '") + argv[optind + 2] + "'");
    options.file = argv[optind + 1];
    return options;
}

int Fail(const std::string& reason) {
    std::cerr << kProgram << ": " << reason << '\n';
    return 1;
}

// A report of the component, quoted, after the input's name and, when the
// report names one, its line: "FILE:LINE: "report"".
std::string Located(const Options& options, const std::string& report) {
    const std::string name = IsStandardStream(options.file) ? "<stdin>" : options.file;
    constexpr std::string_view kLine = "(Zeile ";
    const std::size_t at = report.rfind(kLine);
    std::string line;
    for (std::size_t i = at == std::string::npos ? report.size() : at + kLine.size();
         i < report.size() && report[i] >= '0' && report[i] <= '9'; ++i) {
        line += report[i];
    }
    return name + ":" + (line.empty() ? "" : line + ":") + " \"" + report + "\"";
}

// The failures the component reported, one per line, unless --trace has
// printed them already.
int FailWithReports(const Options& options, const std::vector<sim::TraceEntry>& errors) {
    if (options.trace) return 1;
    for (const sim::TraceEntry& entry : errors) Fail(Located(options, entry.text));
    return 1;
}

// The output holds the input's data: it is readable to no more than the
// input file is.
unsigned OutputPermissions(const Options& options) {
    return IsStandardStream(options.file) ? 07777 : files::PermissionsOf(options.file);
}

// Writes what write hands to its sink, piece by piece, to the output file
// or standard output.
using ByteSink = std::function<void(std::string_view)>;
int WriteOutput(const Options& options, const std::function<void(const ByteSink&)>& write) {
    if (IsStandardStream(options.output)) {
        bool written = true;
        write([&written](std::string_view piece) {
            written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        });
        return written && std::fflush(stdout) == 0 ? 0 : Fail("cannot write to standard output");
    }
    try {
        files::NewFile file(options.output, OutputPermissions(options));
        write([&file](std::string_view piece) { file.Write(piece); });
        file.Replace();
        return 0;
    } catch (const Error& failure) {
        return Fail(options.output + ": cannot write: \"" + failure.description + "\"");
    }
}

// A folder of its own for the files the converter makes on the way (the
// export's file, standard input's copy), removed when done and, through the
// pending files, when a signal ends the program.
class WorkFolder {
public:
    WorkFolder() { handles_.push_back(files::RememberPending(folder_.Path())); }
    ~WorkFolder() {
        for (const int handle : handles_) files::ForgetPending(handle);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // A file in the folder, removed with it.
    std::string File(const std::string& name) {
        std::string path = folder_.File(name);
        handles_.push_back(files::RememberPending(path));
        return path;
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    sim::TempFolder folder_;
    std::vector<int> handles_;
};

// Standard input, at most the limit; throws Error when it is larger or
// cannot be read.
std::string ReadStandardInput(std::uint64_t maxBytes) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ThrowError(err::kPathFileAccess, files::Reason(errno));
        if (count == 0) return bytes;
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            ThrowError(err::kPathFileAccess, files::TooLargeReason(maxBytes));
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// A failed conversion has written nothing. The reading wrote the
// completed part of its tree away: the partial document comes from a second
// reading, which fails as the first did; of its reports only that of the
// partial document is new, and only it is shown.
int ConversionFailed(const Options& options, const std::string& input, sim::SimTraceService& trace) {
    std::vector<sim::TraceEntry> errors = trace.Errors();
    if (IsStandardStream(options.file)) {
        FailWithReports(options, errors);
        return Fail("<stdin>: nothing written: a partial document from standard input is not saved");
    }
    constexpr int32_t kPartialDocumentReport = 5002;
    const auto isPartialDocumentReport = [](const sim::TraceEntry& entry) {
        return entry.kind == sim::TraceEntry::Kind::Error && entry.code == kPartialDocumentReport;
    };
    trace.SetPrinter([printing = options.trace, isPartialDocumentReport](const sim::TraceEntry& entry) {
        if (printing && isPartialDocumentReport(entry)) std::cerr << sim::SimTraceService::Format(entry) << '\n';
    });
    const std::size_t firstReading = trace.Entries().size();
    const xmldom::Document partial = xmldom::Document::create();
    (void)ConvertAsciiFile(input, partial, {options.maxFileBytes, true});
    const std::vector<sim::TraceEntry>& entries = trace.Entries();
    std::copy_if(entries.begin() + static_cast<std::ptrdiff_t>(firstReading), entries.end(), std::back_inserter(errors),
                 isPartialDocumentReport);
    return FailWithReports(options, errors);
}

// The document is written as it grows: each completed child of the
// document element goes to the output and leaves the tree, so that a large
// file's tree is never held whole. Standard output gets the text from a
// file of ours once the conversion is complete, so that a failure writes
// nothing there either.
int ToXml(const Options& options, sim::SimTraceService& trace) {
    std::optional<WorkFolder> work;
    const bool toStandardOutput = IsStandardStream(options.output);
    if (toStandardOutput || IsStandardStream(options.file)) work.emplace();
    std::string input = options.file;
    if (IsStandardStream(options.file)) {
        // The reader reads files: standard input goes to one of ours first.
        input = work->File("stdin.wzd");
        files::ReplaceFile(input, ReadStandardInput(options.maxFileBytes));
    }
    const std::string target = toStandardOutput ? work->File("stdout.xml") : options.output;
    // A write that fails stops the writing; the conversion goes on, so that
    // its own failure is reported first and saves its partial document.
    std::optional<Error> writeFailure;
    std::optional<files::NewFile> out;
    try {
        out.emplace(target, OutputPermissions(options));
    } catch (...) {
        writeFailure = CurrentError();
    }
    const xmldom::Document doc = xmldom::Document::create();
    xmldom::StreamedText text(
        doc, [&out](std::string_view piece) { out->Write(piece); }, options.indent);
    const auto writeCompleted = [&text, &writeFailure] {
        if (writeFailure) return;
        try {
            text.writeCompleted();
        } catch (...) {
            writeFailure = CurrentError();
        }
    };
    if (!ConvertAsciiFile(input, doc, {options.maxFileBytes, false}, writeCompleted)) {
        return ConversionFailed(options, input, trace);
    }
    if (!writeFailure) {
        try {
            text.finish();
            if (!options.indent) out->Write("\n");  // an indented text ends its lines itself
            out->Replace();
        } catch (...) {
            writeFailure = CurrentError();
        }
    }
    if (writeFailure) {
        return Fail((toStandardOutput ? "standard output" : options.output) + ": cannot write: \"" +
                    writeFailure->description + "\"");
    }
    if (!toStandardOutput) return 0;
    return WriteOutput(options, [&target](const ByteSink& sink) {
        files::ReadableFile file(target);
        std::array<char, std::size_t{64} * 1024> block;
        for (std::size_t count = 0; (count = file.Read(block.data(), block.size())) > 0;) sink({block.data(), count});
    });
}

int ToAscii(const Options& options, const sim::SimTraceService& trace) {
    const std::string bytes = IsStandardStream(options.file)
                                  ? ReadStandardInput(options.maxFileBytes)
                                  : files::ReadAll(options.file, {.maxBytes = options.maxFileBytes});
    const xmldom::Document doc = xmldom::Document::parse(bytes);
    xmldom::Element tool = doc.selectSingleNode("//DataElem").asElement();
    WorkFolder work;
    // The first export of the process writes Tool001.wzd.
    work.File("Tool001.wzd");
    std::string fileName;
    if (XML2ASCII(work.Path(), tool, fileName) != 0) return FailWithReports(options, trace.Errors());
    const std::string exported = files::ReadAll(fileName);
    return WriteOutput(options, [&exported](const ByteSink& sink) { sink(exported); });
}

// A signal that ends the program removes the files being written, then
// ends it as the signal would.
void EndOnSignal(int signal) {
    files::RemovePendingFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
    // Tests run the program as if on another file system.
    sim::FollowTestFileSystem();
    const Options options = ParseOptions(argc, argv);

    // Refused before anything is read: writing the output would replace the
    // input.
    if (!IsStandardStream(options.output) && !IsStandardStream(options.file) &&
        files::SameFile(options.file, options.output)) {
        Usage("-o names the input file " + options.file);
    }
    // SIGPIPE too: a reader of the output that goes away ends the program,
    // as it ends its neighbours, and nothing stays behind.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(signal, EndOnSignal);

    const auto factory = std::make_shared<sim::SimFactory>();
    if (options.trace) factory->TraceService()->PrintTo(std::cerr);
    host::InstallHostFactory(factory);
    try {
        return options.command == "to-xml" ? ToXml(options, *factory->TraceService())
                                           : ToAscii(options, *factory->TraceService());
    } catch (...) {
        const std::string name = IsStandardStream(options.file) ? "<stdin>" : options.file;
        return Fail(name + ": \"" + CurrentError().description + "\"");
    }
}
