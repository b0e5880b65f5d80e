// Tool-data files against pugixml: the reader on a file of 10,000 tools
// against pugixml parsing the XML text of the same document, and the
// export of one tool against pugixml saving the same element to a file.
// Then the degenerate inputs (100,000 distinct names in a group, 100,000
// groups, 100,000 nested data elements, 100 MB of one-byte lines), each
// timed per input byte against the typical input. Prints every ratio at
// the end.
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

#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "bench/RatioReporter.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"

namespace {

namespace fs = std::filesystem;
using namespace kestwick;

constexpr int kTools = 10000;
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
constexpr std::size_t kOneByteLinesSize = 100 * 1000 * 1000;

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
        const xmldom::Document doc = xmldom::Document::create();
        if (!AsciiToXml(asciiFile, doc)) throw std::runtime_error("generated file not converted");
        doc.save(xmlFile);

        const std::string oneTool = folder.File("tool.wzd");
        std::ofstream(oneTool, std::ios::binary) << ToolFile(1);
        if (!AsciiToXml(oneTool, toolDoc)) throw std::runtime_error("tool file not converted");
        tool = toolDoc.selectSingleNode("//DataElem").asElement();
        // The baseline's element is built node by node, as the reader builds
        // the component's: a parsed tree keeps its names in the parse buffer
        // and prints faster.
        pugi::xml_document parsed;
        if (!parsed.load_string(tool.xml().c_str())) throw std::runtime_error("tool not parsed");
        toolNode = toolBaseline.append_copy(parsed.first_child());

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
    std::size_t asciiBytes = 0;
    std::size_t oneByteLinesBytes = 0;
    std::optional<ExportInput> allTools;
    std::optional<ExportInput> manyNames;
    std::optional<ExportInput> manyGroups;
    std::optional<ExportInput> nested;
    xmldom::Document toolDoc = xmldom::Document::create();
    xmldom::Element tool;
    pugi::xml_document toolBaseline;
    pugi::xml_node toolNode;
};

Workload* work = nullptr;
std::shared_ptr<sim::SimFactory> simHost;

void BM_AsciiToXml(benchmark::State& state) {
    for (auto _ : state) {
        const xmldom::Document doc = xmldom::Document::create();
        benchmark::DoNotOptimize(AsciiToXml(work->asciiFile, doc));
    }
}

void BM_PugixmlParse(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(work->xmlFile.c_str()));
    }
}

void BM_XML2ASCII(benchmark::State& state) {
    std::string fileName;
    for (auto _ : state) {
        xmldom::Element element = work->tool;
        benchmark::DoNotOptimize(XML2ASCII(work->folder.Path(), element, fileName));
        simHost->TraceService()->Clear();
    }
}

// The previous file is removed first, as the export does: truncating a
// file on ext4 flushes it on close, which would make the baseline a
// measurement of the disk.
void BM_PugixmlSave(benchmark::State& state) {
    const std::string path = work->folder.File("tool.xml");
    for (auto _ : state) {
        ::unlink(path.c_str());
        std::FILE* file = std::fopen(path.c_str(), "wb");
        pugi::xml_writer_file writer(file);
        work->toolNode.print(writer, "", pugi::format_raw);
        benchmark::DoNotOptimize(std::fclose(file));
    }
}

void BM_AsciiToXmlOneByteLines(benchmark::State& state) {
    for (auto _ : state) {
        const xmldom::Document doc = xmldom::Document::create();
        benchmark::DoNotOptimize(AsciiToXml(work->oneByteLinesFile, doc));
    }
}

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
BENCHMARK(BM_XML2ASCII)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsciiToXmlOneByteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIIAllTools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIIManyNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIIManyGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCIINestedDataElems)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    simHost = std::make_shared<sim::SimFactory>();
    host::InstallHostFactory(simHost);
    Workload workload;
    work = &workload;

    bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
        reporter.PrintRatio("AsciiToXml / pugixml parse", "BM_AsciiToXml", "BM_PugixmlParse", 1.0);
        reporter.PrintRatio("XML2ASCII / pugixml save", "BM_XML2ASCII", "BM_PugixmlSave", 2.0);
        // Per input byte, against the typical file and the typical document.
        const auto bytes = [](std::size_t count) { return static_cast<double>(count); };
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
