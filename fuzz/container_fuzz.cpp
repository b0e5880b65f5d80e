// The whole component as a host drives it: the input is decoded into a
// sequence of host actions on two magazines of one thread and one host
// computer (selections of both at any time, handling events in any order
// and twice, handlings dropped without release, place-data commands with
// documents, clock steps, host-computer answers and host-call faults, a
// container freed and bound again), and of an adversarial host: tools
// moved and removed by the operator, reservations of an earlier run, loads
// and selections raised from inside host calls, timer events inside the
// data-link calls, releases whose deletion the host refuses, calls from a
// thread of the host's pool. The invariant checker
// holds after every action, and once the faults are cleared and the clock
// has run, the magazines are ready and the host's end of the shift leaves
// nothing behind.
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
#include "tests/support/AdversarialHost.h"
#include "tests/support/ShiftScene.h"

namespace {

using kestwick::test::AdversarialHost;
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

// The two magazines mostly use places of different numbers (the first 1
// to 6, the second 7 to 12; its places 1 to 6 hold tools of the host's
// own) and tools of their own; the operator moves tools between them.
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
        s.checker.HostPlaced(stub);
    }
}

// An element name's tail: digits, and the characters a number text of some
// locale has besides.
std::string NameTail(Input& in) {
    static constexpr std::string_view kCharacters = "0123456789.-e";
    std::string tail = in.Text();
    for (char& c : tail) c = kCharacters[static_cast<uint8_t>(c) % kCharacters.size()];
    return tail;
}

// A document for a write command, as a host hands it back: the tool's own
// identity (the host edits the tool it asked for) with the input's text as
// the document, or the tool's own document with one value the input gives,
// or with an edited value of a name the input gives.
kestwick::xmldom::Node WrittenDocument(Input& in, const kestwick::sim::SimPlaceAndToolStub* stub) {
    const std::string toolId = stub ? stub->HeldToolId() : "T0";
    const int16_t duploNo = stub ? stub->HeldDuploNo() : int16_t{1};
    try {
        switch (in.Byte() % 3) {
        case 0: {
            const kestwick::xmldom::Document doc = kestwick::xmldom::Document::parse(in.Text());
            const auto toolIds = doc.documentElement().selectNodes("//TC_TP/TC_TP2");
            if (toolIds.empty()) return {};
            for (const auto& node : toolIds) node.setText(toolId);
            for (const auto& node : doc.documentElement().selectNodes("//TC_TP/TC_TP1"))
                node.setText(std::to_string(duploNo));
            return doc.documentElement();
        }
        case 1: {
            const kestwick::xmldom::Document doc = ShiftScene::ToolDocument(toolId, duploNo);
            doc.documentElement().selectSingleNode("//TC_TP7").setText(in.Text());
            return doc.documentElement();
        }
        default: {
            const kestwick::xmldom::Document doc = ShiftScene::ToolDocument(toolId, duploNo);
            const auto edited = doc.documentElement()
                                    .selectSingleNode("//DataElem/DataElem/TC_MOP")
                                    .asElement()
                                    .appendElement("TC_MOP" + NameTail(in));
            edited.setAttribute("OldValue", "0");
            edited.setText(std::to_string(in.Byte()));
            return doc.documentElement();
        }
        }
    } catch (...) {
        return {};  // the scene writes its own document then
    }
}

// Whether the host dropped the handling with the event.
bool HandlingEvent(ShiftScene& s, const std::shared_ptr<sim::SimHandlingProxy>& proxy, uint8_t event) {
    // Events in any order, each of the handling's own kind: the host raises
    // no load events on an unload.
    switch (event % 10) {
    case 0: s.Assign(proxy); break;
    case 1: s.Prepare(proxy); break;
    case 2:
    case 3: proxy->isUnload ? s.StartUnload(proxy) : s.StartLoad(proxy); break;
    case 4: proxy->isUnload ? s.CommitUnload(proxy) : s.Prepare(proxy); break;
    case 5: s.FreePlaces(proxy); break;
    case 6: s.checker.HandlingStep(proxy.get(), "OnSearchFreeTarget", [&] { proxy->RaiseSearchFreeTarget(); }); break;
    case 7:
        // A release whose deletion of the reservation the host refuses.
        s.host.Faults().Return("Container.DeletePlace", 2, sim::FaultWhen::OnCall(1));
        s.FreePlaces(proxy);
        break;
    case 8:
        // Dropped without a release.
        s.Drop(proxy);
        return true;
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
    // One call, or a few in a row (a release deletes its reservation twice).
    const uint8_t n = in.Byte();
    const auto when = n < 192 ? sim::FaultWhen::OnCall(1 + n % 32) : sim::FaultWhen::NextCalls(1 + n % 4);
    if (point.returnsCode && in.Byte() % 2 == 0) {
        s.host.Faults().Return(point.name, 2, when);
    } else {
        s.host.Faults().Throw(point.name, kestwick::Error(5, "Testfehler"), when);
    }
}

// The operator at the host, the host reacting inside its own calls, and
// calls from a thread of its pool.
void Adversary(AdversarialHost& host, Input& in, int m,
               const std::vector<std::shared_ptr<sim::SimHandlingProxy>>& handlings) {
    const int other = in.Byte() % kMagazines;
    switch (in.Byte() % 8) {
    case 0: host.MoveTool(m, PlaceNo(m, in.Byte()), other, PlaceNo(other, in.Byte())); break;
    case 1: host.RemoveTool(m, PlaceNo(m, in.Byte())); break;
    case 2: host.LeaveReservation(m, PlaceNo(m, in.Byte())); break;
    case 3: host.LoadInsideDeletePlace(1 + in.Byte() % 4, m, PlaceNo(m, in.Byte()), ToolId(m, in.Byte())); break;
    case 4: host.SelectInsideSetState(1 + in.Byte() % 4, m, ToolId(m, in.Byte())); break;
    case 5: host.TimersInsideLinkCall(1 + in.Byte() % 8); break;
    case 6: {
        const uint8_t how = in.Byte();
        host.MoveThenUse(m, PlaceNo(m, in.Byte()), other, PlaceNo(other, in.Byte()), how % 2 == 1, 11 + how / 2 % 4);
        break;
    }
    default: {
        const auto kind = static_cast<AdversarialHost::Foreign>(in.Byte() % 3);
        const auto proxy = handlings.empty() ? nullptr : handlings[in.Byte() % handlings.size()];
        host.FromAnotherThread(m, kind, proxy, PlaceNo(m, in.Byte()));
        break;
    }
    }
}

void Play(ShiftScene& s, Input& in) {
    std::vector<std::shared_ptr<sim::SimHandlingProxy>> handlings;
    AdversarialHost adversary(s);
    for (std::size_t action = 0; action < kMaxActions && !in.Done(); ++action) {
        const int m = in.Byte() % kMagazines;
        switch (in.Byte() % 11) {
        case 0: s.Select(m, ToolId(m, in.Byte()), 1); break;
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
            const auto document = command == 14 ? WrittenDocument(in, stub.get()) : kestwick::xmldom::Node{};
            s.PlaceData(m, placeNo, command, document);
            break;
        }
        case 6: s.Run(int64_t{in.Byte()} * 250); break;
        case 7: HostComputerAnswers(s, in.Byte()); break;
        case 8: ArmHostFault(s, in); break;
        case 9: Adversary(adversary, in, m, handlings); break;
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
