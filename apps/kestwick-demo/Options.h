// The demo's command line.
#pragma once

#include <optional>
#include <string>

#include "sim/flr/Socket.h"

namespace kestwick::demo {

struct Options {
    bool trace = false;     // the whole trace to standard error
    bool realTime = false;  // real 500 ms polls instead of the virtual clock
    // A running flr-server instead of the in-process host computer, and the
    // token it was started with (empty: none).
    std::optional<sim::Endpoint> link;
    std::string token;
};

// Parses the arguments (getopt_long: --opt=value, --opt value, --); -h and
// --help print the usage, --version the version, and exit 0; a wrong
// argument names what was wrong, points to --help and exits 2. A token file
// that cannot be read exits 2 as well.
Options ParseOptions(int argc, char** argv);

}  // namespace kestwick::demo
