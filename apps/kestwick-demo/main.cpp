// The demo: the stand-in host loads the component by its class name, as a
// real host server does, runs two magazine containers for a while and prints
// every trace entry the component writes.
//
//   kestwick-demo [--real-time] [--seconds N]
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "host/ContainerObj.h"
#include "base/Error.h"
#include "sim/host/SimHost.h"
#include "xmldom/XmlDom.h"

namespace {

namespace fs = std::filesystem;
using namespace kestwick;

struct Options {
    bool realTime = false;
    int seconds = 2;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--seconds" && i + 1 < argc) {
            options.seconds = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: kestwick-demo [--real-time] [--seconds N]\n";
            std::exit(2);
        }
    }
    return options;
}

// The component lies in lib/ beside the bin/ folder of this program.
fs::path ComponentLibrary() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "lib" / "libkestwick.so"; }

void Say(const std::string& text) { std::cout << "\n== " << text << "\n"; }

void Run(const Options& options, const fs::path& registry) {
    sim::SimHost host({.clock = options.realTime ? sim::EventLoop::Clock::Real : sim::EventLoop::Clock::Virtual,
                       .registrationFolder = registry.string()});
    host.Trace().PrintTo(std::cout);

    Say("register " + ComponentLibrary().string());
    host.Loader().RegisterServer(ComponentLibrary().string());

    auto magazine1 = host.CreateContainer({.containerId = "RPC-MAG-1", .nodeId = "NODE-1", .magazineNo = 1, .placeCount = 60});
    auto magazine2 = host.CreateContainer({.containerId = "RPC-MAG-2", .nodeId = "NODE-1", .magazineNo = 2, .placeCount = 60});
    magazine2->SetConfigNode(xmldom::Document::parse(R"(<Container dataFormat="krn510a"/>)").documentElement());

    Say("create and init two containers of class Kestwick.RPCContainer");
    auto first = host.CreateObject("Kestwick.RPCContainer");
    first->ContainerObj_Init(magazine1, host.NewConfiguration());
    auto second = host.CreateObject("Kestwick.RPCContainer");
    second->ContainerObj_Init(magazine2, host.NewConfiguration());
    std::cout << "data formats: " << first->ContainerObj_DataFormat() << ", " << second->ContainerObj_DataFormat()
              << "; host states: " << magazine1->State() << ", " << magazine2->State() << "\n";

    Say("run for " + std::to_string(options.seconds) + " s (" + (options.realTime ? "real" : "virtual") + " time)");
    host.Loop().RunFor(options.seconds * 1000LL);

    Say("free both containers");
    first->ContainerObj_Free();
    second->ContainerObj_Free();
    first.reset();
    second.reset();
    host.Loader().UnregisterServer(ComponentLibrary().string());
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "kestwick-demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::cerr << "kestwick-demo: cannot create a registration folder\n";
        return 1;
    }
    const fs::path registry = pattern;
    int status = 0;
    try {
        Run(options, registry);
    } catch (const Error& e) {
        std::cerr << "kestwick-demo: " << e.description << " (" << e.number << ")\n";
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(registry, ignored);
    return status;
}
