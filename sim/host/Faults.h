// Fault switches of the stand-in host: every host call that the component
// makes on a sim object is named, and the object asks its Faults first, so a
// test can make any such call throw a kestwick::Error or return a non-zero
// result code, always, on the n-th call or for the next k calls, and can
// count the calls a run made (to walk a road with each call failing in turn).
//
// Naming scheme: "<Object>.<Member>". Object is the host interface's name,
// with PlaceAndToolStub, PlaceToolEdge, HostTimer and HostFactory shortened
// to Stub, Edge, Timer and Factory. A property read is named after the
// property ("Container.State"), a property write adds ".put"
// ("Container.State.put", "Stub.ToolId.put"), an operation keeps its name
// ("Container.SetPlace", "HandlingProxy.SetError", "Timer.Close").
// kHostFaultPoints below lists every name of the host's objects; other
// stand-ins declare theirs with Faults::Declare.
//
// Besides faults, a test can make the host react inside a call, as a host
// that handles its own events while it serves the component does (a load
// raised from inside DeletePlace, a selection from inside a State write):
// the calls of kReactionPoints run the reaction armed for them once the
// call has done its work (a data-link poke of the in-process host computer
// too).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <kestwick/base/Error.h>

namespace kestwick::sim {

struct FaultPoint {
    std::string_view name;
    bool returnsCode = false;  // the call gives a result code (0 = success)
};

inline constexpr FaultPoint kHostFaultPoints[] = {
    {"Container.ContainerId"},
    {"Container.Node"},
    {"Container.MagazineNo"},
    {"Container.State"},
    {"Container.State.put"},
    {"Container.Active"},
    {"Container.Active.put"},
    {"Container.ConfigNode"},
    {"Container.ProxyCount"},
    {"Container.Place"},
    {"Container.SetPlace", true},
    {"Container.DeletePlace", true},
    {"ContainerNode.NodeId"},

    {"Stub.PlaceNo"},
    {"Stub.IsEmptyPlace"},
    {"Stub.ToolId"},
    {"Stub.ToolId.put"},
    {"Stub.DuploNo"},
    {"Stub.DuploNo.put"},
    {"Stub.ToolText"},
    {"Stub.ToolText.put"},
    {"Stub.ToolDataValid"},
    {"Stub.ToolDataValid.put"},
    {"Stub.TcDp1"},
    {"Stub.TcDp1.put"},
    {"Stub.TcTp3"},
    {"Stub.TcTp3.put"},
    {"Stub.TcTp4"},
    {"Stub.TcTp4.put"},
    {"Stub.TcTp5"},
    {"Stub.TcTp5.put"},
    {"Stub.TcTp6"},
    {"Stub.TcTp6.put"},
    {"Stub.TcTp7"},
    {"Stub.TcTp7.put"},
    {"Stub.TcTp8"},
    {"Stub.TcTp8.put"},
    {"Stub.TcTp9"},
    {"Stub.TcTp9.put"},
    {"Stub.EdgeCount"},
    {"Stub.EdgeAt"},
    {"Stub.EdgeByNo"},
    {"Stub.AddEdge"},

    {"Edge.EdgeNo"},
    {"Edge.EdgeNo.put"},
    {"Edge.TcMop1"},
    {"Edge.TcMop1.put"},
    {"Edge.TcMop2"},
    {"Edge.TcMop2.put"},
    {"Edge.TcMop3"},
    {"Edge.TcMop3.put"},
    {"Edge.TcMop4"},
    {"Edge.TcMop4.put"},
    {"Edge.TcMop11"},
    {"Edge.TcMop11.put"},
    {"Edge.TcMop13"},
    {"Edge.TcMop13.put"},

    {"HandlingProxy.SetHandler"},
    {"HandlingProxy.IsUnload"},
    {"HandlingProxy.Source"},
    {"HandlingProxy.Target"},
    {"HandlingProxy.Tool"},
    {"HandlingProxy.Options"},
    {"HandlingProxy.SetError"},
    {"HandlingProxy.PlacesAssigned"},
    {"HandlingProxy.PlacesFreed"},
    {"HandlingProxy.SetFreeTarget"},
    {"HandlingProxy.PrepareLoadDone"},
    {"HandlingProxy.PrepareUnloadDone"},
    {"HandlingProxy.SetLoadTarget"},
    {"HandlingProxy.StartLoadDone"},
    {"HandlingProxy.UnloadStarted"},
    {"HandlingProxy.StartUnloadDone"},
    {"HandlingProxy.CommitUnloadDone"},
    {"HandlingPlace.Container"},
    {"HandlingPlace.PlaceNo"},
    {"HandlingTool.ToolId"},
    {"HandlingTool.DuploNo"},
    {"HandlingTool.ToolText"},
    {"HandlingTool.ToolDataValid"},
    {"HandlingTool.TcDp1"},
    {"HandlingTool.TcTp3"},
    {"HandlingTool.TcTp4"},
    {"HandlingTool.TcTp5"},
    {"HandlingTool.TcTp6"},
    {"HandlingTool.TcTp7"},
    {"HandlingOptions.ChangeDuploNo"},
    {"HandlingOptions.NewDuploNo"},
    {"HandlingOptions.CheckTargetPlace"},

    {"PlaceDataProxy.SetHandler"},
    {"PlaceDataProxy.ToolStub"},
    {"PlaceDataProxy.CommandResult"},
    {"PlaceDataProxy.CommandResult.put"},
    {"PlaceDataProxy.SetToolData"},
    {"PlaceDataProxy.ToolData"},

    {"SelectionView.ViewId"},
    {"SelectionView.ContextId"},
    {"SelectionView.Selection"},
    {"ToolSelection.SelectionTime"},
    {"ToolSelection.SelectToolId"},
    {"ToolSelection.ToolId"},
    {"ToolSelection.SelectDuploNo"},
    {"ToolSelection.DuploNo"},

    {"TraceService.IsOn"},
    {"TraceService.Write"},
    {"TraceService.WriteError"},

    {"Timer.Name"},
    {"Timer.Name.put"},
    {"Timer.Interval"},
    {"Timer.Interval.put"},
    {"Timer.Enabled"},
    {"Timer.Enabled.put"},
    {"Timer.Close"},

    {"Factory.CreatePlaceAndToolStub"},
    {"Factory.CreateHostTimer"},
    {"Factory.CreateLunet"},
    {"Factory.CreateTraceService"},
};

// The calls a host may react in; "lunet.Action.put" reacts in the pokes of
// the in-process data-link control only (a host whose control runs its
// event loop while the host computer takes a value).
inline constexpr std::string_view kReactionPoints[] = {
    "Container.SetPlace",
    "Container.DeletePlace",
    "Container.State.put",
    "lunet.Action.put",
};

// Which of the calls a fault watches fail, counted from 1 when it is armed.
struct FaultWhen {
    int64_t first = 1;
    int64_t count = std::numeric_limits<int64_t>::max();

    static FaultWhen Always() { return {}; }
    static FaultWhen OnCall(int64_t n) { return {n, 1}; }
    static FaultWhen NextCalls(int64_t k) { return {1, k}; }
};

class Faults {
public:
    // Watches every named call at once (throwing faults only).
    static constexpr std::string_view kAnyCall = "*";

    Faults();
    // Not copied: the points know their names, and the calls their points,
    // by where this object keeps them.
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;

    // Makes further names known, for example those of another stand-in.
    void Declare(std::span<const FaultPoint> points);

    // Arms a fault; it replaces an earlier one of the same name. Unknown
    // names, and result codes for calls that give none or a code of 0, are
    // refused with std::invalid_argument so that a typo cannot pass silently.
    void Throw(std::string_view name, Error error, FaultWhen when = FaultWhen::Always());
    void Return(std::string_view name, int32_t code, FaultWhen when = FaultWhen::Always());
    void Clear(std::string_view name);
    // Clears the faults and the reactions.
    void ClearAll();

    // Arms a reaction: action runs inside the calls of that name that when
    // picks, after each has done its work; it replaces an earlier reaction
    // of the name. The action may call the component, which may make the
    // same call again (counted like any other). A name not in
    // kReactionPoints is refused with std::invalid_argument.
    void React(std::string_view name, std::function<void()> action, FaultWhen when = FaultWhen::OnCall(1));
    // Called by a sim object at the end of a call of kReactionPoints that
    // succeeded: runs the reaction when it is this call's turn.
    void Reacted(std::string_view name);

    // Asked by a sim object before it does the call: throws the armed Error,
    // or gives the armed result code, or 0 to go ahead.
    int32_t Check(std::string_view name);

    // Checks, then reads or writes a plain field.
    template <class T>
    T Read(std::string_view name, const T& field) {
        Check(name);
        return field;
    }
    template <class T, class U>
    void Write(std::string_view name, T& field, U&& value) {
        Check(name);
        field = std::forward<U>(value);
    }

    // Named calls made so far, in all or of one name.
    int64_t Calls() const { return calls_; }
    int64_t Calls(std::string_view name) const;
    // Names of the calls that were made to fail, in order.
    const std::vector<std::string>& Injected() const { return injected_; }
    void ResetCounts();

    // Called with the name of each call made to fail, just before it fails
    // (a checker notes where in the trace the failure happened).
    void SetOnFire(std::function<void(std::string_view)> onFire) { onFire_ = std::move(onFire); }

private:
    struct Armed {
        std::optional<Error> error;
        int32_t code = 0;
        FaultWhen when;
        int64_t seen = 0;
    };
    struct Point {
        bool returnsCode = false;
        int64_t calls = 0;
        std::optional<Armed> armed{};
        std::string_view name{};  // its key in points_
    };

    Point& Find(std::string_view name);
    // The point of a host call's name; a name nobody declared is a bug of
    // the sim (std::logic_error).
    Point& PointOfCall(std::string_view name);
    void Arm(std::string_view name, Armed armed);
    // Counts the call against the fault; true when this call must fail.
    static bool Hits(std::optional<Armed>& armed);
    int32_t Fire(std::string_view name, const Armed& armed);

    // Asked on every host call: hashed, and looked up by the name's view.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, Point, NameHash, std::equal_to<>> points_;
    // The stand-ins name their calls with string literals: the point last
    // found for a name's address is tried first, so that a host call costs
    // two comparisons instead of a hash and a search, and the stand-in's
    // bookkeeping stays out of what the benchmarks measure.
    struct Recent {
        const char* address = nullptr;
        Point* point = nullptr;
    };
    std::array<Recent, 128> recent_{};
    std::optional<Armed> anyCall_;
    struct Reaction {
        std::string_view name;
        std::function<void()> action;
        FaultWhen when;
        int64_t seen = 0;
    };
    std::vector<Reaction> reactions_;
    int64_t calls_ = 0;
    std::vector<std::string> injected_;
    std::function<void(std::string_view)> onFire_;
};

}  // namespace kestwick::sim
