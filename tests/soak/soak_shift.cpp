// The soak's component side: plays shifts against flr-server over TCP, on
// the virtual clock, until the time is up, while the soak script kills and
// restarts the server. Every step goes through the invariant checker; at
// the start and the end it prints its open descriptors and resident memory.
//
//   kestwick-soak PORT SECONDS
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/host/lunet.h>
#include "sim/flr/TcpLunet.h"
#include "sim/host/FreshThread.h"
#include "tests/support/AdversarialHost.h"
#include "tests/support/ShiftScene.h"

namespace {

using kestwick::sim::HostComputer;
using kestwick::test::ShiftScene;

// A TCP control that notes each poke the server took.
class RecordingLunet : public kestwick::host::lunet {
public:
    RecordingLunet(kestwick::sim::TcpLinkOptions options, std::vector<HostComputer::Poked>& pokes)
        : inner_(std::move(options)), pokes_(pokes) {}

    std::string ServiceTopic() const override { return inner_.ServiceTopic(); }
    void SetServiceTopic(const std::string& value) override { inner_.SetServiceTopic(value); }
    std::string Item() const override { return inner_.Item(); }
    void SetItem(const std::string& value) override { inner_.SetItem(value); }
    int32_t Action() const override { return inner_.Action(); }
    void SetAction(int32_t value) override {
        inner_.SetAction(value);
        if (value == kestwick::host::kLunetPoke) pokes_.push_back({inner_.Item(), value_});
    }
    std::string Value() const override { return inner_.Value(); }
    void SetValue(const std::string& value) override {
        inner_.SetValue(value);
        value_ = value;
    }
    int32_t LastError() const override { return inner_.LastError(); }

private:
    kestwick::sim::TcpLunet inner_;
    std::vector<HostComputer::Poked>& pokes_;
    std::string value_;
};

void PrintResources(const char* when) {
    int descriptors = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++descriptors;
        closedir(dir);
        descriptors -= 3;  // ".", ".." and the directory itself
    }
    std::string line;
    std::string rss = "?";
    std::ifstream status("/proc/self/status");
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) rss = line.substr(line.find_first_not_of(" \t", 6));
    }
    std::cout << "component " << when << ": descriptors " << descriptors << ", resident " << rss << std::endl;
}

// One shift: a sample tool fetched, a tool loaded, moved by the operator
// and reported, a load dropped without release, the fetched tool unloaded.
// Gives the checker's violations.
std::vector<std::string> PlayShift(const ShiftScene::Link& link, int shift) {
    std::vector<std::string> violations;
    kestwick::sim::RunOnFreshThread([&] {
        ShiftScene s(1, 99, &link);
        s.host.Trace().SetAllOn(false);
        s.Select(0, "DRILL_8", 1);
        for (int round = 0; round < 10; ++round) s.Settle();
        s.Load(0, 10, "SOAK_" + std::to_string(shift), 1);
        kestwick::test::AdversarialHost(s).MoveTool(0, 10, 0, 11);
        const auto dropped = s.NewLoad(0, 20, "SOAK_DROPPED", 1);
        s.Assign(dropped);
        s.Drop(dropped);
        for (int round = 0; round < 10; ++round) s.Settle();
        for (const int32_t placeNo : s.magazines[0].container->TakenPlaces()) {
            if (s.magazines[0].container->StubAt(placeNo)->HeldToolId() == "DRILL_8") s.Unload(0, placeNo);
        }
        for (int round = 0; round < 10; ++round) s.Settle();
        s.Finish();
        violations = s.checker.Violations();
    });
    return violations;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kestwick-soak PORT SECONDS\n";
        return 2;
    }
    kestwick::sim::TcpLinkOptions options;
    options.server = {"127.0.0.1", static_cast<uint16_t>(std::atoi(argv[1]))};
    // The controls of every shift are one client of the server.
    options.client = kestwick::sim::NewClientId();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));

    std::vector<HostComputer::Poked> pokes;
    const ShiftScene::Link link{[&] { return std::make_shared<RecordingLunet>(options, pokes); }, &pokes};
    PrintResources("at the start");
    int shifts = 0;
    int failed = 0;
    while (std::chrono::steady_clock::now() < end) {
        pokes.clear();
        const auto violations = PlayShift(link, shifts++);
        if (violations.empty()) continue;
        ++failed;
        std::cerr << "shift " << shifts << ": " << violations.front() << "\n";
    }
    PrintResources("at the end");
    std::cout << shifts << " shifts, " << failed << " with violations" << std::endl;
    return failed == 0 ? 0 : 1;
}
