// The host-computer link against the floor it cannot go below: a whole
// request (poke, busy for one poll, "R_DATA_M", conversion) and a whole
// report (export, poke, completion) against the in-process host computer on
// the virtual clock, each against the file reads and writes the exchange
// makes alone; and one call of the TCP link control against a bare loopback
// round trip of the same size. Prints the three ratios at the end.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "base/Files.h"
#include "bench/RatioReporter.h"
#include "hostlink/WzFromFLR.h"
#include "hostlink/WzToFLR.h"
#include "sim/flr/FlrLink.h"
#include "sim/flr/FlrServer.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/flr/Socket.h"
#include "sim/flr/TcpLunet.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tests/support/QuietOwner.h"
#include "tooldata/modAsciiToXml.h"

namespace {

using namespace kestwick;

struct Outcome {
    bool notified = false;
    int32_t error = -1;
    void OnRequest(int32_t& code, xmldom::Document&) { OnReport(code); }
    void OnReport(int32_t& code) {
        notified = true;
        error = code;
    }
};

// The in-process host computer with the sample tools behind the factory's
// link controls, and a tool document to report.
struct Scene {
    sim::TempFolder folder;
    std::shared_ptr<sim::SimFactory> factory = std::make_shared<sim::SimFactory>();
    std::shared_ptr<sim::HostComputer> computer = std::make_shared<sim::HostComputer>(
        sim::HostComputerOptions{folder.Path() + "/tools", folder.Path() + "/exchange", 1});
    std::shared_ptr<test::QuietOwner> owner = std::make_shared<test::QuietOwner>();
    xmldom::Document tool = xmldom::Document::create();

    Scene() {
        host::InstallHostFactory(factory);
        sim::StoreSampleTools(*computer);
        sim::UseInProcessLink(*factory, computer);
        const std::string file = folder.Write("tool.wzd", std::string(sim::SampleTools()[1].file));
        if (!AsciiToXml(file, tool)) throw std::runtime_error("sample tool not converted");
    }

    // Runs the exchange until its Notify; false on any outcome but 0.
    template <class Exchange, class Handler>
    bool Run(const std::shared_ptr<Exchange>& exchange, Handler handler, auto start) {
        auto outcome = std::make_shared<Outcome>();
        const Connection connection = exchange->Notify.Connect(outcome, handler);
        if (exchange->Init(owner) != 0 || start() != 0) return false;
        factory->Loop()->RunUntil([&] { return outcome->notified; }, 60000);
        exchange->Free();
        factory->TraceService()->Clear();
        return outcome->error == 0;
    }
};

Scene* scene = nullptr;

void BM_Request(benchmark::State& state) {
    for (auto _ : state) {
        auto request = WzFromFLR::Create();
        if (!scene->Run(request, &Outcome::OnRequest, [&] { return request->WzDataRequest("MILL_20", 1); })) {
            state.SkipWithError("request failed");
        }
    }
}

// What a request reads and writes: the host computer reads the stored file
// and writes it into the exchange folder, the reader reads it from there.
void BM_RequestFiles(benchmark::State& state) {
    const std::string stored = scene->computer->ToolFile("MILL_20", 1);
    const std::string handedOut = scene->computer->Options().exchangeFolder + "/MILL_20_1.wzd";
    for (auto _ : state) {
        files::ReplaceFile(handedOut, files::ReadAll(stored));
        benchmark::DoNotOptimize(files::ReadAll(handedOut));
    }
}

void BM_Report(benchmark::State& state) {
    const xmldom::Node element = scene->tool.selectSingleNode("//DataElem");
    for (auto _ : state) {
        auto report = WzToFLR::Create();
        if (!scene->Run(report, &Outcome::OnReport, [&] { return report->WzDataPoke(element, 27, "MILL_20", 1); })) {
            state.SkipWithError("report failed");
        }
    }
}

// What a report reads and writes: the export writes the file (replacing
// the old one), the host computer reads it twice (to check it, to store
// it) and stores it beside the old tool file.
void BM_ReportFiles(benchmark::State& state) {
    const std::string exported = scene->computer->Options().exchangeFolder + "/Tool001.wzd";
    const std::string content = files::ReadAll(scene->computer->ToolFile("MILL_20", 1));
    for (auto _ : state) {
        files::ReplaceFile(exported, content);
        benchmark::DoNotOptimize(files::ReadAll(exported));
        files::ReplaceFile(scene->computer->ToolFile("MILL_20", 1), files::ReadAll(exported));
    }
}

// flr-server on a thread of its own with its own host computer.
struct ServerThread {
    sim::TempFolder folder;
    sim::HostComputer computer{{folder.Path() + "/tools", folder.Path() + "/exchange", 0}};
    sim::FlrServer server{computer, {"127.0.0.1", 0}, "bench-secret"};
    std::thread thread{[this] { server.Run(); }};
    ~ServerThread() {
        server.Stop();
        thread.join();
    }
};

void BM_TcpCall(benchmark::State& state) {
    const ServerThread server;
    sim::TcpLunet control({server.server.Listening(), "bench-secret", std::chrono::milliseconds(2000)});
    control.SetServiceTopic(sim::kFlrServiceTopic);
    control.SetItem("GetState");
    control.SetAction(host::kLunetLinkAdvise);
    for (auto _ : state) benchmark::DoNotOptimize(control.Value());
}

// A bare loopback round trip of the same bytes: the request line out, the
// reply line back, answered by a thread that knows nothing else.
void BM_LoopbackRoundTrip(benchmark::State& state) {
    const std::string request = "REQUEST Ostrac|RPC GetState\n";
    const std::string reply = "OK 0\n";
    sim::Endpoint address;
    const sim::Fd listener = sim::Listen({"127.0.0.1", 0}, address);
    std::thread echo([&] {
        const sim::Fd peer(::accept(listener.Get(), nullptr, nullptr));
        char buffer[256];
        while (::recv(peer.Get(), buffer, sizeof buffer, 0) > 0) ::send(peer.Get(), reply.data(), reply.size(), 0);
    });
    {
        const sim::Fd client(::socket(AF_INET, SOCK_STREAM, 0));
        const int one = 1;
        ::setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(address.port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client.Get(), reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            state.SkipWithError("no connection");
        }
        char buffer[256];
        for (auto _ : state) {
            ::send(client.Get(), request.data(), request.size(), 0);
            benchmark::DoNotOptimize(::recv(client.Get(), buffer, sizeof buffer, 0));
        }
    }
    echo.join();
}

BENCHMARK(BM_Request)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Report)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcpCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The host computer flushes what it stores to disk, and so does the
    // floor; in memory both flushes cost nothing, so that the ratios show
    // the exchange and not the disk.
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    Scene workload;
    scene = &workload;

    bench::RunAndPrintRatios([&](const bench::RatioReporter& reporter) {
        reporter.PrintRatio("request / its file reads and writes", "BM_Request", "BM_RequestFiles", 2.0);
        reporter.PrintRatio("report / its file reads and writes", "BM_Report", "BM_ReportFiles", 2.0);
        reporter.PrintRatio("TCP call / bare loopback round trip", "BM_TcpCall", "BM_LoopbackRoundTrip", 2.0);
    });
    benchmark::Shutdown();
    host::InstallHostFactory(nullptr);
    return 0;
}
