/*
 * Turns the state of the simulated magazine and of the host computer's store into text on a stream
 * the caller supplies. The place table asks the container for its taken places, then builds each
 * row from that place's stub, with helpers that word the state bits and join the edges' remaining
 * life. The store listing reads the tool files from disk and compares them with the built-in
 * samples. Nothing is kept between calls, so each printout shows the state at that moment.
 */
#include "apps/kestwick-demo/Tables.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>
#include <vector>

#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/host/SimContainer.h"

namespace kestwick::demo {

namespace {

namespace fs = std::filesystem;

// Bits of the monitoring kind (TcTp9).
constexpr int16_t kTimeMonitoring = 1;
// The kinds are bits and can be combined: 3 means both time and count.
constexpr int16_t kCountMonitoring = 2;

// The remaining life of one edge: minutes (held in hundredths) and pieces,
// as far as the tool is monitored so.
std::string EdgeLife(const sim::SimPlaceToolEdge& edge, int16_t kind) {
    // With kind 3, a TcMop2 of 1250 and a TcMop4 of 40 give "12.50 min, 40 pcs". A kind with
    // neither bit would give an empty text, which RemainingLife rules out before calling.
    std::ostringstream text;
    if (kind & kTimeMonitoring) text << std::fixed << std::setprecision(2) << edge.TcMop2() / 100.0 << " min";
    if ((kind & kTimeMonitoring) && (kind & kCountMonitoring)) text << ", ";
    if (kind & kCountMonitoring) text << edge.TcMop4() << " pcs";
    return text.str();
}

std::string RemainingLife(const sim::SimPlaceAndToolStub& stub) {
    const int16_t kind = stub.TcTp9();
    if ((kind & (kTimeMonitoring | kCountMonitoring)) == 0 || stub.Edges().empty()) return "-";
    std::string life;
    for (const auto& edge : stub.Edges()) {
        if (!life.empty()) life += " | ";
        life += EdgeLife(*edge, kind);
    }
    return life;
}

// Binary mode keeps the line ends as stored, which the exact comparison in IsSampleFile depends
// on.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares whole contents, not file names, so a single changed byte makes the file count as no
// sample.
bool IsSampleFile(const std::string& content) {
    const auto samples = sim::SampleTools();
    return std::any_of(samples.begin(), samples.end(),
                       [&](const sim::SampleTool& tool) { return tool.file == content; });
}

// The "$TC_MPP6" line of a tool file, without its line end; "" if none.
std::string MagazinePlaceLine(const std::string& content) {
    const std::size_t start = content.find("$TC_MPP6");
    if (start == std::string::npos) return {};
    // Without a line end, find_first_of gives npos; npos minus start still exceeds what is left,
    // and substr cuts the count to the end of the content.
    return content.substr(start, content.find_first_of("\r\n", start) - start);
}

}  // namespace

void PrintLegend(std::ostream& out) {
    out << R"(Legend
    State              the magazine's state in the host: 2 ready, 1 while a transfer with the
                       host computer runs
    tool state         the tool's status bits ($TC_TP8): 2 enabled, +4 locked, +16 prewarning
    T_DATA_H           poked to request a tool's data (-|26|TOOL,DUPLO); R_DATA_M answers the
                       path of the tool-data file
    R_DATA_H           poked to report a tool's data (function 27 after a load, 21 after an unload)
    GetState           the host computer's state items: 0 idle, 1 busy, -1 failed;
    GetRDHState        -99 poked tells it to give up a job
    commands 11 to 14  the host's place-data commands: read, lock, restore the remaining life,
                       write back; answered 21 to 24, or 99 when they failed
    report N (module)  a failure report of the component, with the trace module it was written
                       under (docs/traces.md explains each code)
)";
}

// 22 gives "22 (locked, prewarning)", while 2 gives plain "2", since the enabled bit is not named.
std::string ToolStateText(int16_t state) {
    std::string text = std::to_string(state);
    std::vector<std::string> names;
    if (state & kToolLocked) names.emplace_back("locked");
    if (state & kToolPrewarning) names.emplace_back("prewarning");
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? " (" : ", ") + names[i];
    return names.empty() ? text : text + ")";
}

void PrintPlaces(std::ostream& out, const sim::SimContainer& container) {
    const std::vector<int32_t> taken = container.TakenPlaces();
    // The free places are derived: 24 places with 3 taken print "21 of 24". An empty magazine ends
    // after this line, without a table heading.
    out << "    " << container.ContainerId() << ": " << container.PlaceCount() - static_cast<int32_t>(taken.size())
        << " of " << container.PlaceCount() << " places free\n";
    if (taken.empty()) return;
    out << "      place  tool          duplo  state               remaining life\n";
    for (const int32_t placeNo : taken) {
        const auto stub = container.StubAt(placeNo);
        // setw holds for the next item alone, but left and right persist, so each left-aligned
        // column is followed by a switch back. A longer text is not cut; it shifts the rest of its
        // row.
        out << "      " << std::setw(5) << placeNo << "  " << std::left << std::setw(12) << stub->ToolId() << std::right
            << std::setw(7) << stub->DuploNo() << "  " << std::left << std::setw(20) << ToolStateText(stub->TcTp8())
            << std::right << RemainingLife(*stub) << "\n";
    }
}

void PrintToolStore(std::ostream& out, const sim::HostComputer& computer) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(computer.Options().toolFolder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // A directory iterator gives no particular order; sorting keeps the listing the same from run
    // to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string content = ReadFile(file);
        const std::string place = MagazinePlaceLine(content);
        out << "    " << std::left << std::setw(18) << file.filename().string() << std::right
            << (IsSampleFile(content) ? "as at the start of the shift" : "reported in this shift")
            << (place.empty() ? "" : ", " + place) << "\n";
    }
}

}  // namespace kestwick::demo
