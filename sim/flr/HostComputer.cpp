#include "sim/flr/HostComputer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Files.h"
#include "tooldata/modAsciiToXml.h"

namespace kestwick::sim {

static_assert(kDefaultMaxFileBytes == kMaxToolDataFileBytes, "the host computer reads what the component reads");

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGetState = "GetState";
constexpr std::string_view kGetRDHState = "GetRDHState";
constexpr std::string_view kRequestItem = "T_DATA_H";
constexpr std::string_view kReplyItem = "R_DATA_M";
constexpr std::string_view kReportItem = "R_DATA_H";
constexpr std::string_view kTmpDirItem = "GetPutTmpDir";

// A line no reader takes: the file of a request made to fail.
constexpr std::string_view kMalformedLine = "$TC_TP1[1]=kaputt\n";

[[noreturn]] void Refuse(const std::string& why) { ThrowError(err::kInvalidArgument, why); }

bool IsStateItem(std::string_view item) { return item == kGetState || item == kGetRDHState; }

// "TOOL,DUPLO", split at the last ",".
struct ToolKey {
    std::string toolId;
    int16_t duploNo = 0;
};

ToolKey ParseToolKey(std::string_view text) {
    const std::size_t comma = text.rfind(',');
    if (comma == std::string_view::npos) Refuse("Werkzeug ohne Duplonummer");
    ToolKey key{std::string(text.substr(0, comma))};
    const std::string_view duplo = text.substr(comma + 1);
    const auto [end, error] = std::from_chars(duplo.data(), duplo.data() + duplo.size(), key.duploNo);
    if (duplo.empty() || error != std::errc() || end != duplo.data() + duplo.size()) Refuse("Duplonummer ungültig");
    if (!IsPlainToolId(key.toolId)) Refuse("Werkzeugkennung ist kein einfacher Dateiname");
    return key;
}

// A tool's file name in a folder, joined as std::filesystem joins a plain
// name, without building a path object on every report.
std::string ToolFileIn(const std::string& folder, const std::string& toolId, int16_t duploNo) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path.append(toolId).append("_").append(std::to_string(duploNo)).append(".wzd");
}

// The value split at its first n-1 "|"; the last field keeps the rest.
std::vector<std::string_view> Fields(std::string_view value, std::size_t n) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < n) {
        const std::size_t bar = value.find('|');
        if (bar == std::string_view::npos) break;
        fields.push_back(value.substr(0, bar));
        value.remove_prefix(bar + 1);
    }
    fields.push_back(value);
    return fields;
}

// A folder opened step by step from the root, each step refused when it is
// a link or no folder; nothing on failure.
Fd OpenFolderWithoutLinks(const std::string& path) {
    Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t begin = 1; folder && begin < path.size();) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string step = path.substr(begin, end - begin);
        begin = end + 1;
        if (step.empty()) continue;
        folder = Fd(::openat(folder.Get(), step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (folder && (::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode))) folder.Reset();
    }
    return folder;
}

}  // namespace

bool IsPlainToolId(const std::string& toolId) {
    if (toolId.empty() || toolId.size() > 200 || toolId.find("..") != std::string::npos) return false;
    for (const char c : toolId) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == '|' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

HostComputer::HostComputer(HostComputerOptions options) : options_(std::move(options)) {
    fs::create_directories(options_.toolFolder);
    fs::create_directories(options_.exchangeFolder);
    // Reported files are checked against the folder's canonical path, and
    // reached through the folder opened here.
    options_.exchangeFolder = fs::canonical(options_.exchangeFolder).string();
    exchange_ = OpenFolderWithoutLinks(options_.exchangeFolder);
    if (!exchange_) throw std::runtime_error("cannot open the exchange folder " + options_.exchangeFolder);
}

const Fd& HostComputer::Exchange() {
    struct stat atPath {};
    struct stat opened {};
    if (::stat(options_.exchangeFolder.c_str(), &atPath) != 0 || ::fstat(exchange_.Get(), &opened) != 0 ||
        atPath.st_dev != opened.st_dev || atPath.st_ino != opened.st_ino) {
        // Moved away: a folder made anew at the path is taken, a link
        // anywhere on the path is not, so that no file lands elsewhere.
        Fd reached = OpenFolderWithoutLinks(options_.exchangeFolder);
        if (!reached) ThrowError(kFlrNoConnection, "Austauschordner nicht erreichbar");
        exchange_ = std::move(reached);
    }
    return exchange_;
}

std::string HostComputer::InExchange(const std::string& name) {
    return "/proc/self/fd/" + std::to_string(Exchange().Get()) + "/" + name;
}

std::string HostComputer::NewClient() { return "#" + std::to_string(++newClients_); }

void HostComputer::ForgetClient(const std::string& client) { clients_.erase(client); }

HostComputer::Client& HostComputer::ClientOf(const std::string& key) {
    auto it = clients_.find(key);
    if (it == clients_.end()) {
        if (clients_.size() >= kMaxClients) {
            clients_.erase(std::min_element(clients_.begin(), clients_.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            }));
        }
        it = clients_.emplace(key, Client{}).first;
    }
    it->second.lastUse = ++uses_;
    return it->second;
}

HostComputer::Job& HostComputer::JobOf(Client& client, const std::string& stateItem) {
    return stateItem == kGetState ? client.request : client.report;
}

std::string HostComputer::ToolFile(const std::string& toolId, int16_t duploNo) const {
    if (!IsPlainToolId(toolId)) Refuse("Werkzeugkennung ist kein einfacher Dateiname");
    return ToolFileIn(options_.toolFolder, toolId, duploNo);
}

void HostComputer::StoreTool(const std::string& toolId, int16_t duploNo, const std::string& content) const {
    files::ReplaceFile(ToolFile(toolId, duploNo), content);
}

std::string HostComputer::Request(const std::string& item, const std::string& client) {
    if (faults_.dropConnection) ThrowError(kFlrNoConnection, "Verbindung zum FLR getrennt");
    if (IsStateItem(item)) return State(JobOf(ClientOf(client), item));
    if (item != kReplyItem && item != kTmpDirItem) Refuse("Item kann nicht gelesen werden: " + item);
    if (faults_.failRequests) ThrowError(kFlrNoConnection, "Anfrage vom FLR abgelehnt");
    if (item == kTmpDirItem) {
        Exchange();  // a folder that cannot be reached is not handed out
        return faults_.tmpDirReply.value_or(options_.exchangeFolder);
    }
    if (faults_.rDataMReply) return *faults_.rDataMReply;
    // Without data an item answers its own name.
    return ClientOf(client).rDataM.value_or(std::string(kReplyItem));
}

std::string HostComputer::State(Job& job) const {
    if (faults_.neverIdle) return "1";
    if (job.pollsLeft != 0) {
        if (job.pollsLeft > 0) --job.pollsLeft;
        return "1";
    }
    return job.failed ? "-1" : "0";
}

void HostComputer::Poke(const std::string& item, const std::string& value, const std::string& client) {
    if (faults_.dropConnection) ThrowError(kFlrNoConnection, "Verbindung zum FLR getrennt");
    pokes_.push_back({item, value});
    if (faults_.refusePokes) Refuse("Daten vom FLR abgelehnt");
    if (IsStateItem(item)) {
        // "-99" makes the host computer give up the job of that item.
        if (value != "-99") Refuse("Zustand kann nur mit -99 beendet werden");
        JobOf(ClientOf(client), item) = Job{};
    } else if (item == kRequestItem) {
        TakeRequest(value, ClientOf(client));
    } else if (item == kReportItem) {
        TakeReport(value, ClientOf(client));
    } else {
        Refuse("Item kann nicht geschrieben werden: " + item);
    }
}

void HostComputer::Start(Job& job, bool failed) { job = Job{options_.busyPolls, failed || faults_.failJobs}; }

void HostComputer::TakeRequest(const std::string& value, Client& client) {
    const std::vector<std::string_view> fields = Fields(value, 3);
    if (fields.size() != 3 || fields[0] != "-" || fields[1] != "26") Refuse("Anforderung ungültig: " + value);
    const ToolKey key = ParseToolKey(fields[2]);
    client.rDataM.reset();
    const std::string stored = ToolFile(key.toolId, key.duploNo);
    if (!fs::is_regular_file(stored)) {
        // An unknown tool fails the job; the reply item has no data.
        Start(client.request, true);
        return;
    }
    const std::string name = ToolFileIn("", key.toolId, key.duploNo);
    files::ReplaceFile(InExchange(name), faults_.malformedFiles ? std::string(kMalformedLine)
                                                                : files::ReadAll(stored, {options_.maxFileBytes}));
    client.rDataM =
        "0|26|" + key.toolId + "," + std::to_string(key.duploNo) + "|" + options_.exchangeFolder + "/" + name;
    Start(client.request, false);
}

std::string HostComputer::ReadReported(const std::string& path) {
    // Only a file directly in the exchange folder, named without links:
    // the folder's path is canonical, the name holds no "/", and the last
    // step is opened without following a link.
    const std::string folder = options_.exchangeFolder + "/";
    const std::string_view name = std::string_view(path).substr(path.starts_with(folder) ? folder.size() : 0);
    if (!path.starts_with(folder) || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos) {
        ThrowError(err::kPermissionDenied, "Gemeldete Datei liegt nicht im Austauschordner");
    }
    // Opened in the folder reached without links, without blocking and
    // without following a link, and only a regular file within the limit:
    // a FIFO or a huge file stalls no client.
    return files::ReadAll(InExchange(std::string(name)), {.maxBytes = options_.maxFileBytes, .followLinks = false});
}

void HostComputer::TakeReport(const std::string& value, Client& client) {
    const std::vector<std::string_view> fields = Fields(value, 4);
    if (fields.size() != 4 || fields[0] != "-" || fields[1].empty()) Refuse("Meldung ungültig: " + value);
    const ToolKey key = ParseToolKey(fields[2]);
    const std::string file(fields[3]);
    const std::string bytes = ReadReported(file);
    // The host computer takes only what the component's own reader reads;
    // a file it cannot read fails the job and nothing is stored. The bytes
    // read are the ones checked and stored: the file is not read again, so
    // a change to it meanwhile cannot slip in unchecked.
    // The check writes no partial document into the exchange folder.
    const xmldom::Document doc = xmldom::Document::create();
    const bool readable = ConvertAsciiBytes(file, bytes, doc, {options_.maxFileBytes, false});
    if (readable) StoreTool(key.toolId, key.duploNo, bytes);
    Start(client.report, !readable);
}

}  // namespace kestwick::sim
