#include "apps/kestwick-demo/Options.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace kestwick::demo {

namespace {

constexpr const char* kUsage = R"(usage: kestwick-demo [--trace] [--real-time] [--link tcp://HOST:PORT]

Plays one shift of a tool magazine run by the component: the stand-in host
loads libkestwick.so by its class name, the operator selects tools that
arrive from the host computer, the host reads and changes a tool's data,
tools are loaded and unloaded and reported to the host computer, and the
host computer stays busy once. Exits 0 when every step ended as expected,
1 otherwise (naming the step), 2 on wrong usage.

  --trace                 the whole trace, to standard error
  --real-time             real 500 ms polls (default: the virtual clock,
                          so the shift takes seconds)
  --link tcp://HOST:PORT  a running `flr-server --sample-tools` instead of
                          the in-process host computer
  --help                  this text
)";

constexpr std::string_view kTcpScheme = "tcp://";

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "kestwick-demo: " << problem << "\n\n" << kUsage;
    std::exit(2);
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--link") {
            if (i + 1 >= argc) Usage("--link needs an address");
            const std::string_view address = argv[++i];
            if (!address.starts_with(kTcpScheme)) Usage("--link takes tcp://HOST:PORT");
            options.link = sim::ParseEndpoint(address.substr(kTcpScheme.size()));
            if (!options.link) Usage("bad --link address " + std::string(address));
        } else {
            Usage("unknown option " + std::string(arg));
        }
    }
    return options;
}

}  // namespace kestwick::demo
