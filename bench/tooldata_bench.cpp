// Tool-data files against pugixml: the reader on a file of 10,000 tools
// against pugixml parsing the XML text of the same document, and the
// export of one tool against pugixml saving the same element to a file.
// Prints both ratios at the end.
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/HostFactory.h"
#include "sim/host/SimFactory.h"
#include "tooldata/ModXML2ASCII.h"
#include "tooldata/modAsciiToXml.h"
#include "xmldom/XmlDom.h"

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

// A folder of the run's own, removed at the end.
struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kestwick-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

// The files and documents the benchmarks work on: the generated file, the
// XML text of its document, and the document of one typical tool.
struct Workload {
    Workload() {
        std::ofstream(asciiFile, std::ios::binary) << ToolFile(kTools);
        const xmldom::Document doc = xmldom::Document::create();
        if (!AsciiToXml(asciiFile, doc)) throw std::runtime_error("generated file not converted");
        doc.save(xmlFile);

        const std::string oneTool = folder.path + "/tool.wzd";
        std::ofstream(oneTool, std::ios::binary) << ToolFile(1);
        if (!AsciiToXml(oneTool, toolDoc)) throw std::runtime_error("tool file not converted");
        tool = toolDoc.selectSingleNode("//DataElem").asElement();
        if (!toolBaseline.load_string(tool.xml().c_str())) throw std::runtime_error("tool not parsed");
        toolNode = toolBaseline.first_child();
    }

    TempFolder folder;
    std::string asciiFile = folder.path + "/tools.wzd";
    std::string xmlFile = folder.path + "/tools.xml";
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
        benchmark::DoNotOptimize(XML2ASCII(work->folder.path, element, fileName));
        simHost->TraceService()->Clear();
    }
}

// The previous file is removed first, as the export does: truncating a
// file on ext4 flushes it on close, which would make the baseline a
// measurement of the disk.
void BM_PugixmlSave(benchmark::State& state) {
    const std::string path = work->folder.path + "/tool.xml";
    for (auto _ : state) {
        ::unlink(path.c_str());
        std::FILE* file = std::fopen(path.c_str(), "wb");
        pugi::xml_writer_file writer(file);
        work->toolNode.print(writer, "", pugi::format_raw);
        benchmark::DoNotOptimize(std::fclose(file));
    }
}

BENCHMARK(BM_AsciiToXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XML2ASCII)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMicrosecond);

// The console report, keeping the mean real time of every benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Mean& mean = means_[run.run_name.function_name];
            mean.sum += run.GetAdjustedRealTime();
            ++mean.count;
        }
    }

    void PrintRatio(const std::string& label, const std::string& measured, const std::string& baseline,
                    double goal) const {
        const auto a = means_.find(measured);
        const auto b = means_.find(baseline);
        if (a == means_.end() || b == means_.end()) return;
        const double ratio = (a->second.sum / a->second.count) / (b->second.sum / b->second.count);
        std::printf("%s = %.2f (goal at most %.1f)\n", label.c_str(), ratio, goal);
    }

private:
    struct Mean {
        double sum = 0;
        int count = 0;
    };
    std::map<std::string, Mean> means_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    simHost = std::make_shared<sim::SimFactory>();
    host::InstallHostFactory(simHost);
    Workload workload;
    work = &workload;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << std::endl;  // the console report ends without one
    reporter.PrintRatio("AsciiToXml / pugixml parse", "BM_AsciiToXml", "BM_PugixmlParse", 1.0);
    reporter.PrintRatio("XML2ASCII / pugixml save", "BM_XML2ASCII", "BM_PugixmlSave", 2.0);
    benchmark::Shutdown();
    return 0;
}
