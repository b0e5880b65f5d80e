// flr-server as a hostile client or a hostile file would try it, run as a
// process of its own on a free port: reported files that are FIFOs or too
// large, tool identifiers that hold "|", checks that fail, connections that
// hold slots without speaking the protocol or trickle bytes, a log nobody
// reads, too few descriptors, an exchange folder swapped for a link, token
// files of every shape; and several clients on one server. Each wait is
// bounded.
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include "sim/flr/HostComputer.h"
#include "sim/flr/Socket.h"
#include "sim/flr/TcpLunet.h"
#include "sim/support/TempFolder.h"
#include "tests/hostlink/FlrServerProcess.h"

namespace kestwick::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kSecret = "s3cret-kestwick-42";

struct Server {
    sim::TempFolder folder;
    std::string exchange = folder.Path() + "/exchange";
    // Appended rather than added: g++ 12 warns of a bounds fault in its own
    // inlined string addition here.
    std::string token = folder.Write("token", std::string(kSecret).append("\n"));
    FlrServerProcess process;

    explicit Server(std::vector<std::string> more = {},
                    FlrServerProcess::LogReader reader = FlrServerProcess::LogReader::Drains)
        : process(
              [&] {
                  std::vector<std::string> options = {"--tools=" + folder.Path() + "/tools", "--exchange=" + exchange,
                                                      "--sample-tools", "--token=" + token};
                  options.insert(options.end(), more.begin(), more.end());
                  return options;
              }(),
              reader) {}

    // A control of the client (empty: a client of its own).
    std::unique_ptr<sim::TcpLunet> Control(const std::string& item, const std::string& client = "test") const {
        auto control = std::make_unique<sim::TcpLunet>(
            sim::TcpLinkOptions{{"127.0.0.1", process.Port()}, kSecret, milliseconds(2000), client});
        control->SetServiceTopic("Ostrac|RPC");
        control->SetItem(item);
        return control;
    }
    // The error number of a poke, 0 when it was taken.
    int32_t Poke(const std::string& item, const std::string& value, const std::string& client = "test") const {
        const auto control = Control(item, client);
        control->SetValue(value);
        try {
            control->SetAction(host::kLunetPoke);
            return 0;
        } catch (const Error& failure) {
            return failure.number;
        }
    }
    std::string Request(const std::string& item, const std::string& client = "test") const {
        const auto control = Control(item, client);
        control->SetAction(host::kLunetRequest);
        return control->Value();
    }
    // The error number of a request, 0 when it was answered.
    int32_t RequestError(const std::string& item, const std::string& client = "test") const {
        try {
            Request(item, client);
            return 0;
        } catch (const Error& failure) {
            return failure.number;
        }
    }
    // A job's end state, read until it is no longer busy.
    std::string EndState(const std::string& item, const std::string& client = "test") const {
        std::string state = "1";
        for (int poll = 0; poll < 10 && state == "1"; ++poll) state = Request(item, client);
        return state;
    }
    std::string ReportState(const std::string& client = "test") const { return EndState("GetRDHState", client); }
};

// A plain connection to the server.
sim::Fd Connect(uint16_t port) {
    sim::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    return fd;
}

void Send(const sim::Fd& fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// A connection that has presented the secret, or an empty one when the
// server closed it instead of answering.
sim::Fd Admitted(uint16_t port) {
    sim::Fd fd = Connect(port);
    const std::string line = "TOKEN " + std::string(kSecret) + "\n";
    if (!fd || ::send(fd.Get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return {};
    pollfd entry{fd.Get(), POLLIN, 0};
    char reply[8];
    if (::poll(&entry, 1, 5000) != 1 || ::recv(fd.Get(), reply, sizeof reply, 0) != 4) return {};
    return fd;
}

// Whether the server closes the connection within the time.
bool ClosedWithin(const sim::Fd& fd, milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd.Get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        if (::recv(fd.Get(), buffer, sizeof buffer, 0) <= 0) return true;
    }
}

TEST(FlrServer, ReportedFifoIsRefusedWithoutStallingOtherClients) {
    const Server server;
    const std::string fifo = server.exchange + "/fifo.wzd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(server.Poke("R_DATA_H", "-|27|DRILL_8,1|" + fifo), 75);
    EXPECT_EQ(server.Request("GetState"), "0");
}

TEST(FlrServer, ToolIdWithABarIsRefused) {
    const Server server;
    EXPECT_EQ(server.Poke("T_DATA_H", "-|26|A|B,1"), 5);
    EXPECT_EQ(server.Request("R_DATA_M"), "R_DATA_M");
}

TEST(FlrServer, FailedCheckOfAReportWritesNoFile) {
    const Server server;
    const std::string file = server.exchange + "/Tool001.wzd";
    std::ofstream(file) << "$TC_TP1[1]=kaputt\n";
    EXPECT_EQ(server.Poke("R_DATA_H", "-|27|DRILL_8,1|" + file), 0);
    EXPECT_EQ(server.ReportState(), "-1");
    EXPECT_EQ(std::distance(fs::directory_iterator(server.exchange), fs::directory_iterator()), 1);
}

TEST(FlrServer, ReportedFileOverTheLimitIsRefusedFromItsSize) {
    const Server server({"--max-file-size=100"});
    const std::string file = server.exchange + "/Tool001.wzd";
    std::ofstream(file) << std::string(200, ';') << "\n";
    EXPECT_EQ(server.Poke("R_DATA_H", "-|27|DRILL_8,1|" + file), 75);
    EXPECT_TRUE(server.process.LogShows("Datei größer als 100 Bytes")) << server.process.Log();
}

// Connections that never speak, and some that send a byte now and then,
// cannot lock out a client with the secret.
TEST(FlrServer, ClientWithTheSecretGetsThroughFiveHundredIdleConnections) {
    const Server server;
    std::vector<sim::Fd> idle;
    for (int i = 0; i < 500; ++i) {
        idle.push_back(Connect(server.process.Port()));
        ASSERT_TRUE(idle.back());
        if (i % 2 == 0) {
            ASSERT_EQ(::send(idle.back().Get(), "T", 1, MSG_NOSIGNAL), 1);
        }
    }
    EXPECT_EQ(server.Request("GetState"), "0");
}

TEST(FlrServer, SilentAndIdleConnectionsAreClosedInTime) {
    const Server server({"--first-line-timeout=200", "--idle-timeout=300"});
    const sim::Fd silent = Connect(server.process.Port());
    const sim::Fd slow = Connect(server.process.Port());
    ASSERT_EQ(::send(slow.Get(), "TOK", 3, MSG_NOSIGNAL), 3);
    EXPECT_TRUE(ClosedWithin(silent, milliseconds(5000)));
    EXPECT_TRUE(ClosedWithin(slow, milliseconds(5000)));

    const sim::Fd admitted = Connect(server.process.Port());
    const std::string line = "TOKEN " + std::string(kSecret) + "\n";
    ASSERT_EQ(::send(admitted.Get(), line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(ClosedWithin(admitted, milliseconds(5000)));
    EXPECT_TRUE(server.process.LogShows("2 no first line in time")) << server.process.Log();
    EXPECT_TRUE(server.process.LogShows("closed: idle")) << server.process.Log();
    // Connections without the secret are counted, never logged one by one.
    EXPECT_EQ(server.process.Log().find("[1]"), std::string::npos) << server.process.Log();
    EXPECT_EQ(server.process.Log().find("[2]"), std::string::npos) << server.process.Log();
}

// One server, several clients: each client's request and report are its
// own, whatever another client poked in between, and a connection that
// names no client sees neither.
TEST(FlrServer, EachClientGetsItsOwnRequestAndReport) {
    const Server server;
    const std::string exchange = fs::canonical(server.exchange).string();
    ASSERT_EQ(server.Poke("T_DATA_H", "-|26|DRILL_8,1", "A"), 0);
    ASSERT_EQ(server.Poke("T_DATA_H", "-|26|MILL_20,1", "B"), 0);
    EXPECT_EQ(server.EndState("GetState", "A"), "0");
    EXPECT_EQ(server.EndState("GetState", "B"), "0");
    EXPECT_EQ(server.Request("R_DATA_M", "A"), "0|26|DRILL_8,1|" + exchange + "/DRILL_8_1.wzd");
    EXPECT_EQ(server.Request("R_DATA_M", "B"), "0|26|MILL_20,1|" + exchange + "/MILL_20_1.wzd");
    EXPECT_EQ(server.Request("R_DATA_M", ""), "R_DATA_M");

    std::ofstream(exchange + "/Tool001.wzd") << "CHANDATA(1)\n$TC_TP1[1]=1\n$TC_TP2[1]=\"T9\"\n";
    std::ofstream(exchange + "/Tool002.wzd") << "$TC_TP1[1]=kaputt\n";
    ASSERT_EQ(server.Poke("R_DATA_H", "-|27|T9,1|" + exchange + "/Tool001.wzd", "A"), 0);
    ASSERT_EQ(server.Poke("R_DATA_H", "-|27|T9,2|" + exchange + "/Tool002.wzd", "B"), 0);
    EXPECT_EQ(server.ReportState("A"), "0");
    EXPECT_EQ(server.ReportState("B"), "-1");
    // Giving up one client's job leaves the other's.
    ASSERT_EQ(server.Poke("GetRDHState", "-99", "A"), 0);
    EXPECT_EQ(server.ReportState("B"), "-1");
}

// Whether nobody reads the log or its reader has gone, every client is
// served, and the server ends only when told to.
TEST(FlrServer, LogNobodyReadsNeitherStallsNorEndsTheServer) {
    using Reader = FlrServerProcess::LogReader;
    for (const Reader reader : {Reader::Stalls, Reader::Leaves}) {
        const bool stalls = reader == Reader::Stalls;
        Server server({}, reader);
        // Each refused poke is logged with its value twice: far more than
        // a pipe and the log's queue hold.
        const std::string value = "-|26|" + std::string(3000, 'x') + ",1";
        for (int i = 0; i < 200; ++i) ASSERT_EQ(server.Poke("T_DATA_H", value), 5) << stalls << " " << i;
        EXPECT_EQ(server.Request("GetState"), "0") << stalls;
        if (stalls) {
            server.process.Resume();
            EXPECT_TRUE(server.process.LogShows("log lines dropped"));
        }
        EXPECT_EQ(server.process.Stop(), 0) << stalls;
    }
}

// Out of descriptors, the oldest connection without the secret makes room,
// so a client with it is served long before the first-line time-out; when
// every descriptor serves an admitted client, a newcomer is closed at once.
TEST(FlrServer, OutOfDescriptorsTheClientWithTheSecretIsServed) {
    const Server server({"--first-line-timeout=60000"});
    const rlimit limit{32, 32};
    ASSERT_EQ(::prlimit(server.process.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    std::vector<sim::Fd> silent;
    for (int i = 0; i < 64; ++i) {
        silent.push_back(Connect(server.process.Port()));
        ASSERT_TRUE(silent.back());
    }
    EXPECT_EQ(server.Request("GetState"), "0");
    EXPECT_TRUE(server.process.LogShows("room for a new connection")) << server.process.Log();

    std::vector<sim::Fd> admitted;
    for (sim::Fd fd = Admitted(server.process.Port()); fd && admitted.size() < 64;
         fd = Admitted(server.process.Port())) {
        admitted.push_back(std::move(fd));
    }
    ASSERT_LT(admitted.size(), 64u);
    EXPECT_EQ(server.RequestError("GetState"), sim::kFlrNoConnection);
    EXPECT_TRUE(server.process.LogShows("turned away, out of descriptors")) << server.process.Log();
    admitted.pop_back();
    EXPECT_EQ(server.Request("GetState"), "0");
}

// Only whole lines keep an admitted connection open: one that trickles the
// bytes of a line is closed, as idle from its last whole line or as a line
// that did not end within the first-line time-out.
TEST(FlrServer, TricklingConnectionsAreClosed) {
    struct Case {
        std::vector<std::string> options;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {{"--first-line-timeout=60000", "--idle-timeout=300"}, "closed: idle"},
        {{"--first-line-timeout=300", "--idle-timeout=60000"}, "closed: line incomplete in time"},
    };
    for (const Case& c : cases) {
        const Server server(c.options);
        const sim::Fd fd = Admitted(server.process.Port());
        ASSERT_TRUE(fd);
        Send(fd, "REQUEST Ostrac|RPC GetState\nREQ");
        bool closed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!closed && std::chrono::steady_clock::now() < deadline) {
            // One more byte of the line whenever the server waited 50 ms.
            closed = ClosedWithin(fd, milliseconds(50));
            if (!closed) ::send(fd.Get(), "x", 1, MSG_NOSIGNAL);
        }
        EXPECT_TRUE(closed) << c.logged;
        EXPECT_TRUE(server.process.LogShows(c.logged)) << server.process.Log();
    }
}

// The exchange folder moved away while the server runs: a link put in its
// place leads no file elsewhere, a folder made anew there is taken.
TEST(FlrServer, ExchangeFolderSwappedWhileTheServerRuns) {
    struct Case {
        bool link;
        int32_t failure;
    };
    for (const Case& c : {Case{true, sim::kFlrNoConnection}, Case{false, 0}}) {
        const Server server;
        const std::string elsewhere = server.folder.Path() + "/elsewhere";
        fs::create_directory(elsewhere);
        const std::string planted = "CHANDATA(1)\n$TC_TP1[1]=1\n$TC_TP2[1]=\"DRILL_8\"\n";
        std::ofstream(elsewhere + "/Tool001.wzd") << planted;
        fs::rename(server.exchange, server.folder.Path() + "/moved");
        if (c.link) {
            fs::create_directory_symlink(elsewhere, server.exchange);
        } else {
            fs::create_directory(server.exchange);
            std::ofstream(server.exchange + "/Tool001.wzd") << planted;
        }
        EXPECT_EQ(server.RequestError("GetPutTmpDir"), c.failure) << c.link;
        EXPECT_EQ(server.Poke("T_DATA_H", "-|26|MILL_20,1"), c.failure) << c.link;
        EXPECT_EQ(server.Poke("R_DATA_H", "-|27|DRILL_8,1|" + fs::canonical(server.folder.Path()).string() +
                                              "/exchange/Tool001.wzd"),
                  c.failure)
            << c.link;
        EXPECT_EQ(fs::exists(server.exchange + "/MILL_20_1.wzd"), !c.link);
        if (c.link) {
            // Nothing was written into the folder the link leads to, nor read from it.
            EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
            EXPECT_EQ(server.ReportState(), "0");
        } else {
            EXPECT_EQ(server.ReportState(), "0");
        }
    }
}

// A token file is read as the clients read it; any other shape stops the
// server at its start with the reason.
TEST(FlrServer, TokenFileOfAnotherShapeIsRefusedAtTheStart) {
    struct Case {
        std::string content;  // empty: /dev/zero
        std::string reason;   // empty: taken, the token being kSecret
    };
    const std::vector<Case> cases = {
        {std::string(kSecret) + "\r\n", ""},
        {std::string(kSecret) + " \n", "blank"},
        {std::string(kSecret) + "\nmore\n", "more than one line"},
        {std::string(2000, 'x'), "cannot read"},
        {"", "cannot read"},
    };
    for (const Case& c : cases) {
        sim::TempFolder folder;
        const std::string token = c.content.empty() ? "/dev/zero" : folder.Write("token", c.content);
        const std::vector<std::string> options = {"--tools=" + folder.Path() + "/tools",
                                                  "--exchange=" + folder.Path() + "/exchange", "--token=" + token};
        if (c.reason.empty()) {
            const FlrServerProcess process(options);
            sim::TcpLunet control({{"127.0.0.1", process.Port()}, kSecret, milliseconds(2000)});
            control.SetServiceTopic("Ostrac|RPC");
            control.SetItem("GetState");
            control.SetAction(host::kLunetRequest);
            EXPECT_EQ(control.Value(), "0");
            continue;
        }
        try {
            const FlrServerProcess process(options);
            ADD_FAILURE() << "started with " << c.reason;
        } catch (const std::runtime_error& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.reason), std::string::npos) << refused.what();
        }
    }
}

}  // namespace
}  // namespace kestwick::test
