/*
 * Turns the command line into an Options value or ends the process. The loop handles arguments in
 * order, so --help before a wrong option still exits 0, and after it the wrong option wins with 2.
 * Checks that involve two options wait until the loop is over. A repeated option keeps its last
 * value.
 */
#include "apps/kestwick-demo/Options.h"

#include <getopt.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "sim/flr/TokenFile.h"

namespace kestwick::demo {

namespace {

constexpr const char* kUsage = R"(usage: kestwick-demo [--trace] [--real-time] [--link=tcp://HOST:PORT [--token=FILE]]

Plays one shift of a tool magazine run by the component: the stand-in host
loads libkestwick.so by its class name, the operator selects tools that
arrive from the host computer, the host reads and changes a tool's data,
tools are loaded and unloaded and reported to the host computer, and the
host computer stays busy once. Exits 0 when every step ended as expected,
1 otherwise (naming the step), 2 on wrong usage.

  --trace                 the whole trace, to standard error
  --real-time             real 500 ms polls (default: the virtual clock,
                          so the shift takes seconds)
  --link=tcp://HOST:PORT  a running `flr-server --sample-tools` instead of
                          the in-process host computer; checked before the
                          shift starts
  --token=FILE            the file that flr-server was started with: one
                          line (LF or CR LF) of at most 1024 bytes, no
                          blank at either end
  -h, --help              this text
      --version           the version
)";

constexpr std::string_view kTcpScheme = "tcp://";

[[noreturn]] void UsageError(const std::string& problem) {
    std::cerr << "kestwick-demo: " << problem << "\nTry 'kestwick-demo --help'.\n";
    std::exit(2);
}

// The token comes from a file, so that it never stands on a command line
// where other users could read it; it is read as flr-server reads it.
std::string ReadToken(const char* path) {
    // An unreadable or malformed token file counts as wrong usage and exits 2. UsageError never
    // returns, so no path leaves the function without a value.
    try {
        return sim::ReadTokenFile(path);
    } catch (const std::runtime_error& refused) {
        UsageError(refused.what());
    }
}

// Starts at 1 and stays far below the codes of 'h', ':' and '?', with which these values share one
// switch.
enum Option { kTrace = 1, kRealTime, kLink, kToken, kVersion };

}  // namespace

Options ParseOptions(int argc, char** argv) {
    static const option kLongOptions[] = {{"trace", no_argument, nullptr, kTrace},
                                          {"real-time", no_argument, nullptr, kRealTime},
                                          {"link", required_argument, nullptr, kLink},
                                          {"token", required_argument, nullptr, kToken},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, kVersion},
                                          {nullptr, 0, nullptr, 0}};
    Options options;
    // Only the path is kept during the loop; the file is read afterwards, so --token may stand
    // before --link.
    const char* tokenFile = nullptr;
    opterr = 0;
    for (int index = 0, c; (c = getopt_long(argc, argv, ":h", kLongOptions, &index)) != -1;) {
        switch (c) {
        case 'h': std::cout << kUsage; std::exit(0);
        case kVersion: std::cout << "kestwick-demo " << KESTWICK_VERSION << "\n"; std::exit(0);
        case kTrace: options.trace = true; break;
        case kRealTime: options.realTime = true; break;
        case kLink: {
            const std::string_view address = optarg;
            if (!address.starts_with(kTcpScheme))
                UsageError("--link takes tcp://HOST:PORT, not '" + std::string(address) + "'");
            options.link = sim::ParseEndpoint(address.substr(kTcpScheme.size()));
            if (!options.link) UsageError("--link: '" + std::string(address) + "' is no HOST:PORT address");
            break;
        }
        case kToken: tokenFile = optarg; break;
        case ':': UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            UsageError(optopt != 0 ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                                   : std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) UsageError(std::string("unexpected argument '") + argv[optind] + "'");
    if (tokenFile) {
        // Checked before the file is opened, so a missing --link is reported even when the token
        // file is unreadable too.
        if (!options.link) UsageError("--token needs --link: the in-process host computer takes no token");
        options.token = ReadToken(tokenFile);
    }
    return options;
}

}  // namespace kestwick::demo
