// The whole component as a host drives it: the input is decoded into a
// sequence of host actions on two magazines of one thread (selections,
// handling events in any order, place-data commands with documents, clock
// steps, host-computer answers and host-call faults, a container freed and
// bound again). The invariant checker holds after every action, and once
// the faults are cleared and the clock has run, the magazines are ready and
// the host's end of the shift leaves nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/flr/InProcessLunet.h"
#include "sim/host/Faults.h"
#include "sim/host/FreshThread.h"
#include "tests/support/ShiftScene.h"

namespace {

using kestwick::test::ShiftScene;
namespace sim = kestwick::sim;

// Reads the input a byte at a time; past its end every byte is 0.
class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Done() const { return bytes_.empty(); }
    uint8_t Byte() {
        if (bytes_.empty()) return 0;
        const uint8_t byte = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return byte;
    }
    // A text of up to 255 bytes, its length first.
    std::string Text() {
        const std::size_t length = std::min<std::size_t>(Byte(), bytes_.size());
        std::string text(reinterpret_cast<const char*>(bytes_.data()), length);
        bytes_ = bytes_.subspan(length);
        return text;
    }

private:
    std::span<const uint8_t> bytes_;
};

constexpr int kMagazines = 2;
constexpr int32_t kPlaces = 12;
constexpr int kTools = 4;
constexpr std::size_t kMaxActions = 200;

// The thread's one registry keys records by place number and finds them
// by tool, so the two magazines use places of different numbers (the
// first 1 to 6, the second 7 to 12; its places 1 to 6 hold tools of the
// host's own) and tools of their own. Records of one place number or one
// tool in two containers are a known fault of that registry.
constexpr int32_t kPlacesEach = kPlaces / kMagazines;

std::string ToolId(int m, uint8_t byte) { return "T" + std::to_string(m * kTools + byte % kTools); }
// 0: let the component choose.
int32_t PlaceNo(int m, uint8_t byte) {
    const int32_t n = byte % (kPlacesEach + 1);
    return n == 0 ? 0 : m * kPlacesEach + n;
}

void FillHostPlaces(ShiftScene& s) {
    for (int32_t placeNo = 1; placeNo <= kPlacesEach; ++placeNo) {
        auto stub = s.host.NewStub();
        stub->SetToolId("HOST_" + std::to_string(placeNo));
        stub->SetDuploNo(1);
        s.magazines[1].container->SetPlace(stub, placeNo);
    }
}

// A document for a write command: the tool's own with one value the input
// gives, or the input's text parsed as XML.
kestwick::xmldom::Node WrittenDocument(Input& in, const std::string& toolId) {
    try {
        if (in.Byte() % 2 == 0) return kestwick::xmldom::Document::parse(in.Text()).documentElement();
        const kestwick::xmldom::Document doc = ShiftScene::ToolDocument(toolId, 1);
        doc.documentElement().selectSingleNode("//TC_TP7").setText(in.Text());
        return doc.documentElement();
    } catch (...) {
        return {};  // the scene writes its own document then
    }
}

// Whether the host dropped the handling with the event.
bool HandlingEvent(ShiftScene& s, const std::shared_ptr<sim::SimHandlingProxy>& proxy, uint8_t event) {
    // Events in any order, each of the handling's own kind: the host raises
    // no load events on an unload.
    switch (event % 8) {
    case 0: s.Assign(proxy); break;
    case 1: s.Prepare(proxy); break;
    case 2:
    case 3: proxy->isUnload ? s.StartUnload(proxy) : s.StartLoad(proxy); break;
    case 4: proxy->isUnload ? s.CommitUnload(proxy) : s.Prepare(proxy); break;
    case 5: s.FreePlaces(proxy); break;
    case 6: s.checker.Step("OnSearchFreeTarget", [&] { proxy->RaiseSearchFreeTarget(); }); break;
    default:
        // A host frees a handling before it drops it.
        s.FreePlaces(proxy);
        s.Drop(proxy);
        return true;
    }
    return false;
}

void HostComputerAnswers(ShiftScene& s, uint8_t how) {
    sim::HostComputerFaults& faults = s.computer->Faults();
    switch (how % 8) {
    case 0: faults = {}; break;
    case 1: faults.refusePokes = !faults.refusePokes; break;
    case 2: faults.failJobs = !faults.failJobs; break;
    case 3: faults.neverIdle = !faults.neverIdle; break;
    case 4: faults.dropConnection = !faults.dropConnection; break;
    case 5: faults.malformedFiles = !faults.malformedFiles; break;
    case 6: s.computer->SetBusyPolls(how / 8 % 4 == 3 ? sim::HostComputer::kBusyForEver : how / 8 % 4); break;
    default: faults.failRequests = !faults.failRequests; break;
    }
}

void ArmHostFault(ShiftScene& s, Input& in) {
    constexpr std::size_t kHostPoints = std::size(sim::kHostFaultPoints);
    constexpr std::size_t kAll = kHostPoints + std::size(sim::kLunetFaultPoints);
    const std::size_t index = (in.Byte() | in.Byte() << 8) % kAll;
    const sim::FaultPoint& point =
        index < kHostPoints ? sim::kHostFaultPoints[index] : sim::kLunetFaultPoints[index - kHostPoints];
    const auto when = sim::FaultWhen::OnCall(1 + in.Byte() % 32);
    if (point.returnsCode && in.Byte() % 2 == 0) {
        s.host.Faults().Return(point.name, 2, when);
    } else {
        s.host.Faults().Throw(point.name, kestwick::Error(5, "Testfehler"), when);
    }
}

// Whether a tool request runs, in either magazine.
bool RequestRuns(const ShiftScene& s) {
    for (const auto& timer : s.host.Loop().Timers()) {
        if (timer->TimerName() == "tmrSSW_T_DATA_H") return true;
    }
    return false;
}

void Play(ShiftScene& s, Input& in) {
    std::vector<std::shared_ptr<sim::SimHandlingProxy>> handlings;
    // The host computer answers every request through one reply item, so
    // requests of both magazines at once would get each other's tool: a
    // selection waits while the other magazine's request runs.
    int lastSelecting = 0;
    for (std::size_t action = 0; action < kMaxActions && !in.Done(); ++action) {
        const int m = in.Byte() % kMagazines;
        switch (in.Byte() % 10) {
        case 0:
            if (m != lastSelecting && RequestRuns(s)) break;
            lastSelecting = m;
            s.Select(m, ToolId(m, in.Byte()), 1);
            break;
        case 1: handlings.push_back(s.NewLoad(m, PlaceNo(m, in.Byte()), ToolId(m, in.Byte()), 1)); break;
        case 2: handlings.push_back(s.NewUnload(m, PlaceNo(m, in.Byte()))); break;
        case 3:
        case 4:
            if (!handlings.empty()) {
                // A host raises no events on a handling it dropped (a worker
                // the proxy did not take would still answer them).
                const std::size_t index = in.Byte() % handlings.size();
                if (HandlingEvent(s, handlings[index], in.Byte())) {
                    handlings.erase(handlings.begin() + static_cast<std::ptrdiff_t>(index));
                }
            }
            break;
        case 5: {
            const int32_t placeNo = PlaceNo(m, in.Byte());
            const int32_t command = 11 + in.Byte() % 4;
            const auto stub = s.magazines[m].container->StubAt(placeNo);
            const auto document =
                command == 14 ? WrittenDocument(in, stub ? stub->HeldToolId() : "T0") : kestwick::xmldom::Node{};
            s.PlaceData(m, placeNo, command, document);
            break;
        }
        case 6: s.Run(int64_t{in.Byte()} * 250); break;
        case 7: HostComputerAnswers(s, in.Byte()); break;
        case 8: ArmHostFault(s, in); break;
        default:
            // A host ends a magazine's handlings before it frees the
            // magazine: their workers work for the container freed.
            std::erase_if(handlings, [&](const auto& proxy) {
                const auto& container = s.magazines[m].container;
                if (proxy->source->container != container && proxy->target->container != container) return false;
                s.FreePlaces(proxy);
                s.Drop(proxy);
                return true;
            });
            s.Free(m);
            s.Bind(m);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    sim::RunOnFreshThread([&] {
        ShiftScene s(kMagazines, kPlaces);
        // KESTWICK_FUZZ_STEPS=1 names every step, to follow an input.
        if (std::getenv("KESTWICK_FUZZ_STEPS")) s.checker.SetLog(&std::cerr);
        for (int tool = 0; tool < kMagazines * kTools; ++tool) s.StoreTool("T" + std::to_string(tool), 1);
        FillHostPlaces(s);
        Input in({data, size});
        Play(s, in);
        s.host.Faults().ClearAll();
        s.computer->Faults() = {};
        s.computer->SetBusyPolls(1);
        for (int round = 0; round < 20 && s.checker.ExchangeRuns(); ++round) s.Settle();
        s.Settle();
        s.checker.CheckSettled("after the clock ran with nothing armed");
        s.Finish();
        if (!s.checker.Violations().empty()) {
            for (const auto& violation : s.checker.Violations()) std::fprintf(stderr, "%s\n", violation.c_str());
            std::abort();
        }
    });
    return 0;
}
