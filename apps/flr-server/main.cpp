// flr-server: the stand-in host computer on a TCP address, for the
// component's TCP data-link control. Every exchange is traced to standard
// error or the log file, on a thread of its own so that a log nobody reads
// never stalls a client; SIGINT, SIGTERM, SIGHUP and SIGQUIT end it
// cleanly. The options are in kUsage and flr-server.1.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <kestwick/host/HostFactory.h>
#include "base/Text.h"
#include "sim/files/TestFileSystems.h"
#include "sim/flr/FlrServer.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/LogWriter.h"
#include "sim/flr/SampleTools.h"
#include "sim/flr/TokenFile.h"
#include "sim/host/SimFactory.h"

namespace {

using namespace kestwick;

constexpr const char* kUsage = R"(usage: flr-server [options]

Serves the stand-in host computer (items GetState, GetRDHState, T_DATA_H,
R_DATA_M, R_DATA_H, GetPutTmpDir of the topic Ostrac|RPC) over TCP with the
line protocol of sim/flr/PROTOCOL.md.

  --listen=HOST:PORT  address to listen on (default 127.0.0.1:7305; port 0
                      takes a free port); the address is printed on start
  --tools=DIR         tool store, one file TOOL_DUPLO.wzd per tool
                      (default ./flr-tools)
  --exchange=DIR      exchange folder for the files of requests and reports
                      (default ./flr-exchange)
  --token=FILE        every connection must first present the secret held
                      in FILE: a regular file of at most 1024 bytes, one
                      line (LF or CR LF), no blank at either end
  --log=FILE          the log goes to FILE (appended, created 0640) rather
                      than to standard error
  --sample-tools      stores the sample tools DRILL_8/1, MILL_20/1, TAP_M6/2
  --busy-polls=N      polls a job stays busy before it ends (default 1)
  --first-line-timeout=MS
                      a connection that sends no whole first line within MS
                      milliseconds is closed (default 5000)
  --idle-timeout=MS   a connection without a command for MS milliseconds is
                      closed (default 60000)
  --max-file-size=BYTES
                      tool-data files larger than this are refused
                      (default 67108864, 64 MiB)
  -h, --help          this text
  --version           the version

The log never holds up a client: lines it cannot take at once (up to
256 KiB wait) are dropped and counted.
SIGINT, SIGTERM, SIGHUP and SIGQUIT end the server cleanly.
)";

struct Options {
    std::string listen = "127.0.0.1:7305";
    std::string tools = "flr-tools";
    std::string exchange = "flr-exchange";
    std::string tokenFile;
    std::string logFile;
    bool sampleTools = false;
    int busyPolls = 1;
    sim::ConnectionTimeouts timeouts;
    std::uint64_t maxFileBytes = sim::kDefaultMaxFileBytes;
};

// Exits with 2, which keeps a wrong command line apart from the 1 of a log that cannot be opened
// or a server that fails. Being [[noreturn]], it lets NumberOf and the option switch do without a
// return or break after the call.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "flr-server: " << problem << "\n"
              << "Try 'flr-server --help' for more information.\n";
    std::exit(2);
}

// A whole decimal number of at least minimum, or a usage error naming the option.
template <class Number>
Number NumberOf(const char* option, const char* text, Number minimum) {
    Number value{};
    const std::string_view digits(text);
    // from_chars takes no leading blank or plus sign, stops at the first character that is no
    // digit and reports overflow. "5000ms" leaves end at the 'm', and "3000000000" is out of range
    // for a 32-bit int, so both are refused below. With an unsigned Number "-1" fails too.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < minimum) {
        Usage(std::string("--") + option + " needs a whole number of at least " + std::to_string(minimum) + ", not '" +
              text + "'");
    }
    return value;
}

Options ParseOptions(int argc, char** argv) {
    enum : int {
        // Numbered from 256, above the character codes, so that no long option can be mistaken for
        // the 'h', ':' or '?' that getopt_long also returns.
        kListen = 256,
        kTools,
        kExchange,
        kToken,
        kLog,
        kSample,
        kBusy,
        kFirstLine,
        kIdle,
        kMaxSize,
        kVersion
    };
    static const option kLong[] = {{"listen", required_argument, nullptr, kListen},
                                   {"tools", required_argument, nullptr, kTools},
                                   {"exchange", required_argument, nullptr, kExchange},
                                   {"token", required_argument, nullptr, kToken},
                                   {"log", required_argument, nullptr, kLog},
                                   {"sample-tools", no_argument, nullptr, kSample},
                                   {"busy-polls", required_argument, nullptr, kBusy},
                                   {"first-line-timeout", required_argument, nullptr, kFirstLine},
                                   {"idle-timeout", required_argument, nullptr, kIdle},
                                   {"max-file-size", required_argument, nullptr, kMaxSize},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
    Options options;
    opterr = 0;  // the messages below name the problem
    // The leading colon in ":h" makes a missing value come back as ':' instead of '?', which gives
    // it a message of its own. getopt_long sets index for long options only; the reset each round
    // keeps the name of an earlier option from being carried over.
    for (int index = 0, c = 0; (c = ::getopt_long(argc, argv, ":h", kLong, &index)) != -1; index = 0) {
        const char* name = kLong[index].name;
        switch (c) {
        case kListen: options.listen = optarg; break;
        case kTools: options.tools = optarg; break;
        case kExchange: options.exchange = optarg; break;
        case kToken: options.tokenFile = optarg; break;
        case kLog: options.logFile = optarg; break;
        case kSample: options.sampleTools = true; break;
        case kBusy: options.busyPolls = NumberOf(name, optarg, 0); break;
        // Number is deduced as int from the literal 1, so a time-out can be at most 2147483647 ms,
        // about 24 days. Zero is refused here, while --busy-polls accepts it.
        case kFirstLine: options.timeouts.firstLine = std::chrono::milliseconds(NumberOf(name, optarg, 1)); break;
        case kIdle: options.timeouts.idle = std::chrono::milliseconds(NumberOf(name, optarg, 1)); break;
        // The type is spelled out because the literal 1 would make it int, and a limit such as
        // 4294967296 (4 GiB) would then be refused as out of range.
        case kMaxSize: options.maxFileBytes = NumberOf<std::uint64_t>(name, optarg, 1); break;
        case 'h': std::cout << kUsage; std::exit(0);
        case kVersion: std::cout << "flr-server " KESTWICK_VERSION "\n"; std::exit(0);
        case ':': Usage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: Usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // Arguments that are no options are left from optind on, so a stray word ends the program
    // instead of being ignored.
    if (optind < argc) Usage(std::string("unexpected argument '") + argv[optind] + "'");
    return options;
}

// The log file, opened for appending, or standard error. Non-blocking is
// safe on a descriptor of its own (a FIFO given as the file included).
sim::Fd OpenLog(const std::string& path) {
    // The empty descriptor tells main to log to standard error.
    if (path.empty()) return {};
    // O_NONBLOCK acts on the open as well: a FIFO that has no reader yet fails at once with ENXIO,
    // and the program exits with 1 instead of hanging here. The umask may take further bits from
    // 0640.
    sim::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0640));
    if (!fd) {
        std::cerr << "flr-server: " << path << ": cannot open the log: " << std::strerror(errno) << "\n";
        std::exit(1);
    }
    return fd;
}

// A signal handler is handed nothing but the signal's number, so it reaches the server through
// this pointer. While it is null, OnSignal does nothing.
sim::FlrServer* running = nullptr;

void OnSignal(int) {
    if (running != nullptr) running->Stop();
}

}  // namespace

int main(int argc, char** argv) {
    // Tests run the program as if on another file system.
    sim::FollowTestFileSystem();
    const Options options = ParseOptions(argc, argv);
    const std::optional<sim::Endpoint> listen = sim::ParseEndpoint(options.listen);
    if (!listen) Usage("--listen needs HOST:PORT, not '" + options.listen + "'");
    // A log reader gone fails the log's writes; it never ends the server.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The setting holds for the whole process, sockets included: writing to a closed pipe or
    // connection gives EPIPE instead of ending the program. It is made before the log writer
    // exists, so the first line is covered too.
    sigaction(SIGPIPE, &ignore, nullptr);
    const sim::Fd logFile = OpenLog(options.logFile);
    // Stands outside the try so that the catch can still log, and after logFile so that the
    // descriptor is closed only once the writer is gone. The server, whose callback refers to the
    // writer, is destroyed before it.
    sim::LogWriter log(logFile ? logFile.Get() : STDERR_FILENO, "flr-server: ");
    try {
        const std::string token = options.tokenFile.empty() ? std::string() : sim::ReadTokenFile(options.tokenFile);

        // The component's reader checks reported files; it traces through
        // the stand-in host's service, printed here and then forgotten.
        const auto factory = std::make_shared<sim::SimFactory>();
        host::InstallHostFactory(factory);
        const std::shared_ptr<sim::SimTraceService> trace = factory->TraceService();
        trace->SetPrinter([&log](const sim::TraceEntry& entry) {
            log.Write("trace " + text::EscapeControls(sim::SimTraceService::Format(entry)));
        });

        sim::HostComputer computer({options.tools, options.exchange, options.busyPolls, options.maxFileBytes});
        // Done before the server is created, so the first client already finds the sample tools.
        if (options.sampleTools) sim::StoreSampleTools(computer);

        sim::FlrServer server(
            computer, *listen, token,
            [&trace, &log](const std::string& line) {
                // The printer has already logged the trace entries by the time they are cleared;
                // without the clearing they would pile up for as long as the server runs.
                log.Write(line);
                trace->Clear();
            },
            options.timeouts);
        // Set before the handlers are installed, so that a signal they catch finds the server. A
        // signal that comes earlier still has the action the process started with.
        running = &server;
        // The braces zero sa_flags, which leaves SA_RESTART off: a blocking read interrupted by
        // the signal before it has data fails with EINTR instead of resuming.
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);

        log.Write("listening on " + sim::FormatEndpoint(server.Listening()) +
                  (token.empty() ? "" : " (token required)"));
        server.Run();
        // The handlers stay installed after Run, so the pointer is cleared before the server is
        // destroyed at the end of the block; a second signal then does nothing.
        running = nullptr;
        log.Write("stopped");
        host::InstallHostFactory(nullptr);
        return 0;
    } catch (const std::exception& failure) {
        log.Write(text::EscapeControls(failure.what()));
        return 1;
    }
}
