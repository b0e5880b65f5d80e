// Tool-data files against their floors: the reader on a file of 10,000
// tools against pugixml parsing the XML text of the same document; the
// export of that document against pugixml saving it to a file; the export
// of one tool against creating, writing and renaming a file of the same
// bytes. The reader per line at 10,000 tools against 10. The peak memory of
// "kestwick-tooldata to-xml" on the 10,000-tool file against the file's
// size. Then the degenerate inputs (100,000 distinct names in a group,
// 100,000 groups, 100,000 nested data elements, 60 MB of one-byte lines),
// each timed per input byte against the typical input. Prints every ratio
// at the end.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Files.h"
#include "bench/RatioReporter.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"

namespace {

namespace fs = std::filesystem;
using namespace kestwick;

constexpr int kTools = 10000;
constexpr int kFewTools = 10;
constexpr int kEdges = 4;

// A file as the host computer writes it: per tool a comment, ten tool
// parameters, four edges with eight edge parameters and four monitoring
// values each, and the magazine place; 60 lines per tool.
std::string ToolFile(int tools) {
    std::string file = "%_N_TOOLDATA\nCHANDATA(1)\n";
    for (int t = 1; t <= tools; ++t) {
        const std::string tool = std::to_string(t);
        file += ";tool " + tool + "\n";
        file += "$TC_TP1[" + tool + "]=1\n";
        file += "$TC_TP2[" + tool + "]='DRILL_" + tool + "'\n";
        for (int p = 3; p <= 7; ++p) {
            file += "$TC_TP" + std::to_string(p) + "[" + tool + "]=" + std::to_string(p - 2) + "\n";
        }
        file += "$TC_TP8[" + tool + "]='B00000010'\n";
        file += "$TC_TP9[" + tool + "]=0\n";
        file += "$TC_TP10[" + tool + "]=0\n";
        for (int e = 1; e <= kEdges; ++e) {
            const std::string at = "[" + tool + "," + std::to_string(e) + "]=";
            file += "$TC_DP1" + at + "120\n$TC_DP2" + at + "2\n$TC_DP3" + at + "120.5\n$TC_DP4" + at + "0\n";
            file += "$TC_DP5" + at + "0\n$TC_DP6" + at + "4.25\n$TC_DP7" + at + "0\n$TC_DP8" + at + "0\n";
            file += "$TC_MOP1" + at + "0\n$TC_MOP2" + at + "15\n$TC_MOP3" + at + "0.5\n$TC_MOP4" + at + "3000\n";
        }
        file += "$TC_MPP6[1," + tool + "]=" + tool + "\n";
    }
    return file + "M30\n";
}

// Documents of one tool whose shape once made the export quadratic.
std::string ManyNames(int count) {
    std::string xml = "<ToolList><DataElem Index=\"1\"><TC_TP>";
    for (int i = 0; i < count; ++i) xml += "<TC_TP" + std::to_string(i) + ">1</TC_TP" + std::to_string(i) + ">";
    return xml + "</TC_TP></DataElem></ToolList>";
}

std::string ManyGroups(int count) {
    std::string xml = "<ToolList><DataElem Index=\"1\">";
    for (int i = 0; i < count; ++i) xml += "<TC_TP><TC_TP1>1</TC_TP1></TC_TP>";
    return xml + "</DataElem></ToolList>";
}

std::string NestedDataElems(int count) {
    std::string xml = "<ToolList>";
    for (int i = 0; i < count; ++i) xml += "<DataElem Index=\"1\"><TC_DP><TC_DP1>1</TC_DP1></TC_DP>";
    for (int i = 0; i < count; ++i) xml += "</DataElem>";
    return xml + "</ToolList>";
}

constexpr int kDegenerateCount = 100000;
// Below the reader's size limit, which a larger file would hit at once.
constexpr std::size_t kOneByteLinesSize = std::size_t{60} * 1000 * 1000;
static_assert(kOneByteLinesSize < kMaxToolDataFileBytes);

// A document to export and the size of its XML text.
struct ExportInput {
    explicit ExportInput(const std::string& xml)
        : doc(xmldom::Document::parse(xml)), tool(doc.selectSingleNode("//DataElem").asElement()), bytes(xml.size()) {}
    xmldom::Document doc;
    xmldom::Element tool;
    std::size_t bytes;
};

// The files and documents the benchmarks work on: the generated file, the
// XML text of its document, and the document of one typical tool.
struct Workload {
    Workload() {
        std::ofstream(asciiFile, std::ios::binary) << ToolFile(kTools);
        std::ofstream(fewToolsFile, std::ios::binary) << ToolFile(kFewTools);
        const xmldom::Document doc = xmldom::Document::create();
        if (!AsciiToXml(asciiFile, doc)) throw std::runtime_error("generated file not converted");
        doc.save(xmlFile);
        // The baseline's document is built node by node, as the reader
        // builds the component's: a parsed tree keeps its names in the
        // parse buffer and prints faster.
        pugi::xml_document parsedAll;
        if (!parsedAll.load_file(xmlFile.c_str())) throw std::runtime_error("document not parsed");
        allToolsBaseline.append_copy(parsedAll.document_element());

        const std::string oneTool = folder.File("tool.wzd");
        std::ofstream(oneTool, std::ios::binary) << ToolFile(1);
        if (!AsciiToXml(oneTool, toolDoc)) throw std::runtime_error("tool file not converted");
        tool = toolDoc.selectSingleNode("//DataElem").asElement();
        // The bytes the export of the tool writes.
        std::string exported;
        xmldom::Element element = tool;
        if (XML2ASCII(folder.Path(), element, exported) != 0) throw std::runtime_error("tool not exported");
        toolBytes = files::ReadAll(exported);

        // Lines of a blank each: read and dropped, so that the tree costs nothing.
        std::string chunk;
        for (int i = 0; i < 500000; ++i) chunk += " \n";
        std::ofstream lines(oneByteLinesFile, std::ios::binary);
        for (std::size_t written = 0; written < kOneByteLinesSize; written += chunk.size()) lines << chunk;
        lines.close();
        asciiBytes = fs::file_size(asciiFile);
        oneByteLinesBytes = fs::file_size(oneByteLinesFile);

        allTools.emplace(xmldom::Document::load(xmlFile).xml());
        manyNames.emplace(ManyNames(kDegenerateCount));
        manyGroups.emplace(ManyGroups(kDegenerateCount));
        nested.emplace(NestedDataElems(kDegenerateCount));
    }

    sim::TempFolder folder;
    std::string asciiFile = folder.File("tools.wzd");
    std::string xmlFile = folder.File("tools.xml");
    std::string oneByteLinesFile = folder.File("lines.wzd");
    std::string fewToolsFile = folder.File("few.wzd");
    std::size_t asciiBytes = 0;
    std::size_t oneByteLinesBytes = 0;
    std::optional<ExportInput> allTools;
    std::optional<ExportInput> manyNames;
    std::optional<ExportInput> manyGroups;
    std::optional<ExportInput> nested;
    xmldom::Document toolDoc = xmldom::Document::create();
    xmldom::Element tool;
    pugi::xml_document allToolsBaseline;
    std::string toolBytes;
};

Workload* work = nullptr;
std::shared_ptr<sim::SimFactory> simHost;

// Reads the file into a new document each time; a file that is not
// converted ends the benchmark with an error rather than a time.
void Convert(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        const xmldom::Document doc = xmldom::Document::create();
        if (!AsciiToXml(file, doc)) {
            state.SkipWithError("file not converted");
            break;
        }
    }
}

void BM_AsciiToXml(benchmark::State& state) { Convert(state, work->asciiFile); }

void BM_PugixmlParse(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(work->xmlFile.c_str()));
    }
}

void BM_AsciiToXmlFewTools(benchmark::State& state) { Convert(state, work->fewToolsFile); }

void BM_XML2ASCII(benchmark::State& state) {
    std::string fileName;
    for (auto _ : state) {
        xmldom::Element element = work->tool;
        benchmark::DoNotOptimize(XML2ASCII(work->folder.Path(), element, fileName));
        simHost->TraceService()->Clear();
    }
}

// The file's bytes written to a new file beside it, flushed to disk (as
// the export makes sure of its file before naming it) and renamed over it.
void BM_CreateWriteRename(benchmark::State& state) {
    const std::string path = work->folder.File("tool.wzd");
    const std::string beside = path + ".new";
    for (auto _ : state) {
        std::FILE* file = std::fopen(beside.c_str(), "wb");
        std::fwrite(work->toolBytes.data(), 1, work->toolBytes.size(), file);
        std::fflush(file);
        ::fsync(::fileno(file));
        std::fclose(file);
        benchmark::DoNotOptimize(std::rename(beside.c_str(), path.c_str()));
    }
}

// The previous file is removed first, as the export does: truncating a
// file on ext4 flushes it on close, which would make the baseline a
// measurement of the disk.
void BM_PugixmlSaveAllTools(benchmark::State& state) {
    const std::string path = work->folder.File("all.xml");
    for (auto _ : state) {
        ::unlink(path.c_str());
        std::FILE* file = std::fopen(path.c_str(), "wb");
        pugi::xml_writer_file writer(file);
        work->allToolsBaseline.save(writer, "", pugi::format_raw);
        benchmark::DoNotOptimize(std::fclose(file));
    }
}

// The peak resident memory of "kestwick-tooldata to-xml" on the typical
// file, against the file's size. Measured before the benchmarks build their
// inputs: the child's peak counts the memory it had when it was forked.
double PeakMemoryOfToXml() {
    const sim::TempFolder folder;
    const std::string file = folder.Write("tools.wzd", ToolFile(kTools));
    std::string program = KESTWICK_TOOLDATA_PROGRAM;
    std::string command = "to-xml";
    std::string output = folder.File("tools.xml");
    std::string option = "-o";
    std::string input = file;
    char* argv[] = {program.data(), command.data(), input.data(), option.data(), output.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("kestwick-tooldata to-xml failed");
    }
    constexpr double kKibibyte = 1024;
    return static_cast<double>(usage.ru_maxrss) * kKibibyte / static_cast<double>(fs::file_size(file));
}

void BM_AsciiToXmlOneByteLines(benchmark::State& state) { Convert(state, work->oneByteLinesFile); }

// The export of a whole document, the typical one or a degenerate one.
void ExportWhole(benchmark::State& state, const ExportInput& input) {
    std::string fileName;
    for (auto _ : state) {
        xmldom::Element element = input.tool;
        benchmark::DoNotOptimize(XML2ASCII(work->folder.Path(), element, fileName));
        simHost->TraceService()->Clear();
    }
}

void BM_XML2ASCIIAllTools(benchmark::State& state) { ExportWhole(state, *work->allTools); }
void BM_XML2ASCIIManyNames(benchmark::State& state) { ExportWhole(state, *work->manyNames); }
void BM_XML2ASCIIManyGroups(benchmark::State& state) { ExportWhole(state, *work->manyGroups); }
void BM_XML2ASCIINestedDataElems(benchmark::State& state) { ExportWhole(state, *work->nested); }

BENCHMARK(BM_AsciiToXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiToXmlFewTools)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XML2ASCII)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateWriteRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlSaveAllTools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiToXmlOneByteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIIAllTools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIIManyNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIIManyGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIINestedDataElems)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const double peakMemory = PeakMemoryOfToXml();
    simHost = std::make_shared<sim::SimFactory>();
    host::InstallHostFactory(simHost);
    Workload workload;
    work = &workload;

    bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
        reporter.PrintRatio("AsciiToXml of 10,000 tools / pugixml parse of the same XML text", "BM_AsciiToXml",
                            "BM_PugixmlParse", 2.0);
        reporter.PrintRatio("XML2ASCII of the 10,000-tool document / pugixml save of it to a file",
                            "BM_XML2ASCIIAllTools", "BM_PugixmlSaveAllTools", 1.5);
        reporter.PrintRatio("XML2ASCII one tool / create, write and rename of the same bytes", "BM_XML2ASCII",
                            "BM_CreateWriteRename", 1.5);
        reporter.PrintRatio("AsciiToXml per line: 10,000 tools / 10", "BM_AsciiToXml", "BM_AsciiToXmlFewTools", 2.0,
                            kTools, kFewTools);
        const auto bytes = [](std::size_t count) { return static_cast<double>(count); };
        reporter.PrintValue("peak memory of to-xml / file size", peakMemory, 8.0);
        // Per input byte, against the typical file and the typical document.
        reporter.PrintRatio("AsciiToXml per byte: one-byte lines / typical file", "BM_AsciiToXmlOneByteLines",
                            "BM_AsciiToXml", 4.0, bytes(workload.oneByteLinesBytes), bytes(workload.asciiBytes));
        const double typical = bytes(workload.allTools->bytes);
        reporter.PrintRatio("XML2ASCII per byte: 100,000 names in a group / typical document", "BM_XML2ASCIIManyNames",
                            "BM_XML2ASCIIAllTools", 4.0, bytes(workload.manyNames->bytes), typical);
        reporter.PrintRatio("XML2ASCII per byte: 100,000 groups / typical document", "BM_XML2ASCIIManyGroups",
                            "BM_XML2ASCIIAllTools", 4.0, bytes(workload.manyGroups->bytes), typical);
        reporter.PrintRatio("XML2ASCII per byte: 100,000 nested data elements / typical document",
                            "BM_XML2ASCIINestedDataElems", "BM_XML2ASCIIAllTools", 4.0, bytes(workload.nested->bytes),
                            typical);
    });
    benchmark::Shutdown();
    return 0;
}
