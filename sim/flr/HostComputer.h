// The host computer as the component reaches it: the RPC items "GetState",
// "GetRDHState", "T_DATA_H", "R_DATA_M", "R_DATA_H" and "GetPutTmpDir" of
// the topic "Ostrac|RPC", over a tool store (one ASCII tool-data file per
// tool and duplo number) and an exchange folder, with fault switches.
//
// A request ("T_DATA_H" = "-|26|TOOL,DUPLO") copies the tool's file into the
// exchange folder and names it through "R_DATA_M"; a report ("R_DATA_H" =
// "-|FN|TOOL,DUPLO|PATH") reads the file with the component's own reader and
// stores the tool. Each job keeps its state item busy ("1") for a number of
// polls (reads of the item), then it reads "0", or "-1" if the job failed.
// Jobs, their state items and the reply item belong to a client: one
// client never sees another's request or report. The exchange folder is
// opened once, and its files are reached through that descriptor only,
// never through a link put in the folder's place.
// Not thread-safe: one thread serves it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/flr/Socket.h"

namespace kestwick::sim {

inline constexpr const char* kFlrServiceTopic = "Ostrac|RPC";

// Error numbers of the link to the host computer.
inline constexpr int32_t kFlrNoConnection = 282;  // no server, or the connection was lost
inline constexpr int32_t kFlrTimeOut = 286;       // no answer within the time-out

struct HostComputerFaults {
    bool neverIdle = false;     // state items read "1" for good, even before a job
    bool failJobs = false;      // every job ends with "-1"
    bool refusePokes = false;   // every poke fails
    bool failRequests = false;  // requests of "R_DATA_M" and "GetPutTmpDir" fail
    // "R_DATA_M" answers this text in place of its reply (a reply without
    // a path, the item's own name).
    std::optional<std::string> rDataMReply;
    // "GetPutTmpDir" answers this text in place of the exchange folder.
    std::optional<std::string> tmpDirReply;
    bool malformedFiles = false;  // files handed out for requests do not convert
    bool dropConnection = false;  // every call fails as on a lost connection
};

// The component reader's limit of a tool-data file's size; the header stays
// free of the component's private headers, so that it can be installed.
inline constexpr std::uint64_t kDefaultMaxFileBytes = std::uint64_t{64} * 1024 * 1024;

struct HostComputerOptions {
    std::string toolFolder;      // created when missing
    std::string exchangeFolder;  // created when missing
    int busyPolls = 1;           // kBusyForEver: a job never ends
    // Tool-data files larger than this are refused, stored and reported ones.
    std::uint64_t maxFileBytes = kDefaultMaxFileBytes;
};

class HostComputer {
public:
    static constexpr int kBusyForEver = -1;
    // The jobs of at most this many clients are kept; a new client beyond
    // them makes the host computer forget the one unused the longest.
    static constexpr std::size_t kMaxClients = 1024;

    // Throws std::runtime_error when a folder cannot be made or opened.
    explicit HostComputer(HostComputerOptions options);

    // A client key that no other client of this host computer has ("" is
    // the default client's).
    std::string NewClient();
    // Forgets the client's jobs and reply.
    void ForgetClient(const std::string& client);

    // One read of an item's current value for the client; a state item
    // counts it as a poll. Failures throw kestwick::Error.
    std::string Request(const std::string& item, const std::string& client = {});
    void Poke(const std::string& item, const std::string& value, const std::string& client = {});

    HostComputerFaults& Faults() { return faults_; }
    const HostComputerOptions& Options() const { return options_; }
    void SetBusyPolls(int polls) { options_.busyPolls = polls; }

    // The tool store: the path of a tool's file, and storing one (written
    // beside its target, flushed and renamed over it).
    std::string ToolFile(const std::string& toolId, int16_t duploNo) const;
    void StoreTool(const std::string& toolId, int16_t duploNo, const std::string& content) const;

    // Every poke the host computer took or refused, in order.
    struct Poked {
        std::string item;
        std::string value;
    };
    const std::vector<Poked>& Pokes() const { return pokes_; }

private:
    struct Job {
        int pollsLeft = 0;
        bool failed = false;
    };
    struct Client {
        Job request;  // "GetState"
        Job report;   // "GetRDHState"
        std::optional<std::string> rDataM;
        std::uint64_t lastUse = 0;
    };

    Client& ClientOf(const std::string& key);
    static Job& JobOf(Client& client, const std::string& stateItem);
    std::string State(Job& job) const;
    void Start(Job& job, bool failed);
    void TakeRequest(const std::string& value, Client& client);
    void TakeReport(const std::string& value, Client& client);
    // The bytes of a reported file; refused outside the exchange folder.
    std::string ReadReported(const std::string& path);
    // The exchange folder: the one opened at the start while its path leads
    // to it, otherwise a folder at its path reached without following a
    // link. Throws Error 282 when there is none.
    const Fd& Exchange();
    // The path of a file in the exchange folder through its descriptor.
    std::string InExchange(const std::string& name);

    HostComputerOptions options_;
    HostComputerFaults faults_;
    Fd exchange_;
    std::map<std::string, Client, std::less<>> clients_;
    std::uint64_t uses_ = 0;
    std::uint64_t newClients_ = 0;
    std::vector<Poked> pokes_;
};

// Whether a tool identifier makes a plain file name and a field of the
// items' values: not empty, no path separators, no "|", no "..", no control
// characters, at most 200 bytes.
bool IsPlainToolId(const std::string& toolId);

}  // namespace kestwick::sim
