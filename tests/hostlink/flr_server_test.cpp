// flr-server as a hostile client or a hostile file would try it, run as a
// process of its own on a free port: reported files that are FIFOs or too
// large, tool identifiers that hold "|", checks that fail, and connections
// that hold slots without speaking the protocol. Each wait is bounded.
#include <netinet/in.h>
#include <poll.h>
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

    explicit Server(std::vector<std::string> more = {})
        : process([&] {
              std::vector<std::string> options = {"--tools=" + folder.Path() + "/tools", "--exchange=" + exchange,
                                                  "--sample-tools", "--token=" + token};
              options.insert(options.end(), more.begin(), more.end());
              return options;
          }()) {}

    std::unique_ptr<sim::TcpLunet> Control(const std::string& item) const {
        auto control = std::make_unique<sim::TcpLunet>(
            sim::TcpLinkOptions{{"127.0.0.1", process.Port()}, kSecret, milliseconds(2000)});
        control->SetServiceTopic("Ostrac|RPC");
        control->SetItem(item);
        return control;
    }
    // The error number of a poke, 0 when it was taken.
    int32_t Poke(const std::string& item, const std::string& value) const {
        const auto control = Control(item);
        control->SetValue(value);
        try {
            control->SetAction(host::kLunetPoke);
            return 0;
        } catch (const Error& failure) {
            return failure.number;
        }
    }
    std::string Request(const std::string& item) const {
        const auto control = Control(item);
        control->SetAction(host::kLunetRequest);
        return control->Value();
    }
    // The report job's end state, read until it is no longer busy.
    std::string ReportState() const {
        std::string state = "1";
        for (int poll = 0; poll < 10 && state == "1"; ++poll) state = Request("GetRDHState");
        return state;
    }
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
    EXPECT_TRUE(server.process.LogShows("closed: no first line in time")) << server.process.Log();
    EXPECT_TRUE(server.process.LogShows("closed: idle")) << server.process.Log();
}

}  // namespace
}  // namespace kestwick::test
