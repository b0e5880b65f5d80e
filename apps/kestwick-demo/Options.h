// The demo's command line.
#pragma once

#include <optional>
#include <string>

#include "sim/flr/Socket.h"

namespace kestwick::demo {

struct Options {
    bool trace = false;     // the whole trace to standard error
    bool realTime = false;  // real 500 ms polls instead of the virtual clock
    // A running flr-server instead of the in-process host computer.
    std::optional<sim::Endpoint> link;
};

// Parses the arguments; --help prints the usage and exits 0, a wrong
// argument prints the problem and the usage and exits 2.
Options ParseOptions(int argc, char** argv);

}  // namespace kestwick::demo
