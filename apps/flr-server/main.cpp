// flr-server: the stand-in host computer on a TCP address, for the
// component's TCP data-link control. Every exchange is traced to standard
// error; SIGINT and SIGTERM end it cleanly.
//
//   flr-server [--listen HOST:PORT] [--tools DIR] [--exchange DIR]
//              [--token FILE] [--sample-tools] [--busy-polls N]
#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include <kestwick/host/HostFactory.h>
#include "sim/flr/FlrServer.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/host/SimFactory.h"

namespace {

using namespace kestwick;

constexpr const char* kUsage = R"(usage: flr-server [options]

Serves the stand-in host computer (items GetState, GetRDHState, T_DATA_H,
R_DATA_M, R_DATA_H, GetPutTmpDir of the topic Ostrac|RPC) over TCP with the
line protocol of sim/flr/PROTOCOL.md.

  --listen HOST:PORT  address to listen on (default 127.0.0.1:7305; port 0
                      takes a free port); the address is printed on start
  --tools DIR         tool store, one file TOOL_DUPLO.wzd per tool
                      (default ./flr-tools)
  --exchange DIR      exchange folder for the files of requests and reports
                      (default ./flr-exchange)
  --token FILE        every connection must first present the secret held
                      in FILE (its first line)
  --sample-tools      stores the sample tools DRILL_8/1, MILL_20/1, TAP_M6/2
  --busy-polls N      polls a job stays busy before it ends (default 1)
  --help              this text
)";

struct Options {
    std::string listen = "127.0.0.1:7305";
    std::string tools = "flr-tools";
    std::string exchange = "flr-exchange";
    std::string tokenFile;
    bool sampleTools = false;
    int busyPolls = 1;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "flr-server: " << problem << "\n\n" << kUsage;
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--listen") {
            options.listen = value();
        } else if (arg == "--tools") {
            options.tools = value();
        } else if (arg == "--exchange") {
            options.exchange = value();
        } else if (arg == "--token") {
            options.tokenFile = value();
        } else if (arg == "--sample-tools") {
            options.sampleTools = true;
        } else if (arg == "--busy-polls") {
            const std::string n = value();
            const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), options.busyPolls);
            if (error != std::errc() || end != n.data() + n.size() || options.busyPolls < 0) Usage("bad --busy-polls");
        } else {
            Usage("unknown option " + arg);
        }
    }
    return options;
}

// The first line of the token file, without its line end.
std::string ReadToken(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the token file " + path);
    std::string token;
    std::getline(in, token);
    if (!token.empty() && token.back() == '\r') token.pop_back();
    if (token.empty()) throw std::runtime_error("the token file " + path + " holds no token");
    return token;
}

sim::FlrServer* running = nullptr;

void OnSignal(int) {
    if (running != nullptr) running->Stop();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    try {
        const std::optional<sim::Endpoint> listen = sim::ParseEndpoint(options.listen);
        if (!listen) Usage("bad --listen address " + options.listen);
        const std::string token = options.tokenFile.empty() ? std::string() : ReadToken(options.tokenFile);

        // The component's reader checks reported files; it traces through
        // the stand-in host's service, printed here and then forgotten.
        const auto factory = std::make_shared<sim::SimFactory>();
        host::InstallHostFactory(factory);
        const std::shared_ptr<sim::SimTraceService> trace = factory->TraceService();
        trace->SetPrinter([](const sim::TraceEntry& entry) {
            std::cerr << "flr-server: trace " << sim::SimTraceService::Format(entry) << "\n";
        });

        sim::HostComputer computer({options.tools, options.exchange, options.busyPolls});
        if (options.sampleTools) sim::StoreSampleTools(computer);

        sim::FlrServer server(computer, *listen, token, [&trace](const std::string& line) {
            std::cerr << "flr-server: " << line << "\n";
            trace->Clear();
        });
        running = &server;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);

        std::cerr << "flr-server: listening on " << sim::FormatEndpoint(server.Listening())
                  << (token.empty() ? "" : " (token required)") << "\n";
        server.Run();
        running = nullptr;
        std::cerr << "flr-server: stopped\n";
        host::InstallHostFactory(nullptr);
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "flr-server: " << failure.what() << "\n";
        return 1;
    }
}
