#include "placedata/RPCPlaceDataWorker.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/host/PlaceAndToolStub.h>
#include <kestwick/host/PlaceDataProxy.h>
#include "base/Steps.h"
#include "common/ContainerServices.h"
#include "common/Numbers.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "common/XPathHelpers.h"
#include "placedata/StoredEdges.h"
#include "placedata/ToolPaths.h"
#include "xmldom/NodeView.h"

namespace kestwick {

namespace {

constexpr const char* kCommandPrefix = "VeskPlaceDataWorker.pPlaceData_OnNewCommand: ";
constexpr const char* kWriteBack = "PlaceDataProxy.SetChangedPlaceData";
// The description of an edited element whose name is not its group's name
// and its number in decimal.
constexpr const char* kNoTarget = "Elementname passt nicht zu seiner Gruppe";

// Completion codes of the commands.
constexpr int32_t kReadDone = 21;
constexpr int32_t kLockDone = 22;
constexpr int32_t kRestoreDone = 23;
constexpr int32_t kWriteDone = 24;

// Bits of the tool state (TcTp8, TC_TP8) managed here; the state is a
// 16-bit pattern whose other bits are carried over as they are.
constexpr int kLocked = 4;
constexpr int kPrewarning = 16;

int16_t Locked(int16_t state) { return static_cast<int16_t>(state | kLocked); }
int16_t Unmarked(int16_t state) { return static_cast<int16_t>(state & ~(kLocked | kPrewarning)); }
int16_t Prewarned(int16_t state) { return static_cast<int16_t>(Unmarked(state) | kPrewarning); }

// One monitoring kind (a bit of TcTp9): the edge values it watches and
// the XML elements that hold them.
struct Monitoring {
    int16_t bit;
    int32_t (host::PlaceToolEdge::*remaining)() const;
    void (host::PlaceToolEdge::*setRemaining)(int32_t);
    int32_t (host::PlaceToolEdge::*limit)() const;
    int32_t (host::PlaceToolEdge::*setpoint)() const;
    const char* remainingPath;
    const char* setpointPath;
};

constexpr Monitoring kMonitorings[] = {
    {1, &host::PlaceToolEdge::TcMop2, &host::PlaceToolEdge::SetTcMop2, &host::PlaceToolEdge::TcMop1,
     &host::PlaceToolEdge::TcMop11, "TC_MOP/TC_MOP2", "TC_MOP/TC_MOP11"},
    {2, &host::PlaceToolEdge::TcMop4, &host::PlaceToolEdge::SetTcMop4, &host::PlaceToolEdge::TcMop3,
     &host::PlaceToolEdge::TcMop13, "TC_MOP/TC_MOP4", "TC_MOP/TC_MOP13"},
};

// The proxy's stub, read afresh at every use.
host::PlaceAndToolStub& Stub(const host::PlaceDataProxy& proxy) {
    const std::shared_ptr<host::PlaceAndToolStub> stub = proxy.ToolStub();
    return Required(stub);
}

host::PlaceToolEdge& EdgeAt(const host::PlaceDataProxy& proxy, int16_t position) {
    const std::shared_ptr<host::PlaceToolEdge> edge = Stub(proxy).EdgeAt(position);
    return Required(edge);
}

// The number of an edited element within its group, from its name's digit
// tail; -1 without one. A tail beyond 16 bits is an overflow, never a
// number wrapped into another element's.
int16_t ElementPar(const std::string& name) {
    const auto suffix = GetNumericSuffix(name);
    if (const auto* none = std::get_if<int16_t>(&suffix)) return *none;
    const std::string& digits = std::get<std::string>(suffix);
    int16_t par = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), par).ec != std::errc()) {
        ThrowError(err::kOverflow);
    }
    return par;
}

std::string_view BaseName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

xmldom::Node Required(const xmldom::Node& node) {
    if (!node) ThrowError(err::kMissingObject);
    return node;
}

// The state into the stored XML's //TC_TP/TC_TP8, then onto the stub.
void WriteState(const host::PlaceDataProxy& proxy, const xmldom::Node& stored, int16_t state) {
    Required(FirstGroupValue(stored, "TC_TP", "TC_TP8")).setNodeTypedValue(std::to_string(state));
    Stub(proxy).SetTcTp8(state);
}

// The state the stub's monitoring values give, derived from the old state:
// one expired edge locks the tool, one edge at or below its prewarning limit
// marks the tool, edges all above their limits clear both marks. Nothing
// when no monitoring kind is on or the stub has no edges.
std::optional<int16_t> EvaluateState(const host::PlaceDataProxy& proxy, int16_t oldState) {
    const int16_t kind = Stub(proxy).TcTp9();
    const int16_t edgeCount = Stub(proxy).EdgeCount();
    std::optional<int16_t> state;
    for (int32_t position = 1; position <= edgeCount; ++position) {
        const host::PlaceToolEdge& edge = EdgeAt(proxy, static_cast<int16_t>(position));
        for (const Monitoring& monitoring : kMonitorings) {
            if ((kind & monitoring.bit) == 0) continue;
            const int32_t remaining = (edge.*monitoring.remaining)();
            if (remaining == 0) return Locked(oldState);
            if (remaining <= (edge.*monitoring.limit)()) {
                state = Prewarned(oldState);
            } else if (!state || (*state & kPrewarning) == 0) {
                state = Unmarked(oldState);
            }
        }
    }
    return state;
}

}  // namespace

bool RPCPlaceDataWorker::Init(const std::shared_ptr<ContainerServices>& container,
                              const std::shared_ptr<host::PlaceDataProxy>& proxy) {
    try {
        TraceIfOn(trace::kRPCPlaceDataWorker, [] { return std::string("VeskPlaceDataWorker.Init()"); });
        SetpRPCContainer(container);
        pPlaceData = proxy;
        pPlaceDataConnection_ =
            Required(pPlaceData).OnNewCommand.Connect(shared_from_this(), &RPCPlaceDataWorker::pPlaceData_OnNewCommand);
        pPlaceData->SetHandler(shared_from_this());
        return true;
    } catch (...) {
        // The host learns of the failure from the report; the caller, that
        // the proxy did not take the worker.
        (void)ReportCurrentFailure(trace::kRPCPlaceDataWorker, 10, "VeskPlaceDataWorker.Init_Error: ");
        return false;
    }
}

void RPCPlaceDataWorker::Free() {
    // Each step runs whatever the trace does.
    try {
        TraceIfOn(trace::kRPCPlaceDataWorker, [] { return std::string("VeskPlaceDataWorker.Free()"); });
    } catch (...) {
    }
    pRPCContainer_.reset();
    storedEdges_.reset();
    try {
        Trace().Write(trace::kRPCPlaceDataWorker, "VeskPlaceDataWorker: free");
    } catch (...) {
    }
}

ContainerServices& RPCPlaceDataWorker::Container() const { return Required(pRPCContainer_); }

void RPCPlaceDataWorker::pPlaceData_OnNewCommand(int32_t NewCommand) {
    struct Command {
        int32_t code;
        const char* name;
        void (RPCPlaceDataWorker::*run)(host::PlaceDataProxy&, const xmldom::Node&);
    };
    static constexpr Command kCommands[] = {
        {host::PROXY_READ_DATA, "PROXY_READ_DATA", &RPCPlaceDataWorker::ReadData},
        {host::PROXY_LOCK_TOOL, "PROXY_LOCK_TOOL", &RPCPlaceDataWorker::LockTool},
        {host::PROXY_RESTORE_LIFETIME, "PROXY_RESTORE_LIFETIME", &RPCPlaceDataWorker::RestoreLifetime},
        {host::PROXY_WRITE_DATA, "PROXY_WRITE_DATA", &RPCPlaceDataWorker::WriteData},
    };
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (candidate.code == NewCommand) command = &candidate;
    }
    if (!command) return;
    if (!homeThread_.IsCurrent()) {
        // Nothing of the container is touched: the proxy hears of the
        // failure, and this thread's own trace service of the call.
        Attempt([this] { Required(pPlaceData).SetCommandResult(host::kCommandFailed); });
        Attempt([] {
            (void)ReportFailure(trace::kRPCPlaceDataWorker, 21,
                                "VeskPlaceDataWorker.pPlaceData_OnNewCommand: Aufruf aus fremdem Thread abgewiesen");
        });
        return;
    }

    try {
        // Written for every command: assembled in one allocation.
        constexpr std::string_view kEntry = "VeskPlaceDataWorker.pPlaceData_OnNewCommand NewCommand = ";
        const std::string_view name = command->name;
        std::string entry;
        entry.reserve(kEntry.size() + name.size());
        entry.append(kEntry).append(name);
        Trace().Write(trace::kRPCPlaceDataWorker, entry);
        host::PlaceDataProxy& proxy = Required(pPlaceData);
        const xmldom::Node stored = Container().GetToolDetails(proxy.ToolStub());
        if (!stored) {
            proxy.SetCommandResult(host::kCommandFailed);
            return;
        }
        (this->*command->run)(proxy, stored);
    } catch (...) {
        // The host hears of the failure through the result first.
        try {
            Required(pPlaceData).SetCommandResult(host::kCommandFailed);
        } catch (...) {
        }
        // The proxy has been told the command failed; the report is the trace line.
        (void)ReportCurrentFailure(trace::kRPCPlaceDataWorker, 20, kCommandPrefix);
    }
}

void RPCPlaceDataWorker::ReadData(host::PlaceDataProxy& proxy, const xmldom::Node& stored) {
    // The proxy gets the very element the registry holds.
    proxy.SetToolData(stored);
    proxy.SetCommandResult(kReadDone);
}

void RPCPlaceDataWorker::LockTool(host::PlaceDataProxy& proxy, const xmldom::Node& stored) {
    WriteState(proxy, stored, Locked(Stub(proxy).TcTp8()));
    proxy.SetCommandResult(kLockDone);
}

void RPCPlaceDataWorker::RestoreLifetime(host::PlaceDataProxy& proxy, const xmldom::Node& stored) {
    const int16_t state = Unmarked(Stub(proxy).TcTp8());
    const int16_t kind = Stub(proxy).TcTp9();
    const xmldom::NodeList edges = stored.selectNodes("DataElem/DataElem");
    for (const Monitoring& monitoring : kMonitorings) {
        if ((kind & monitoring.bit) == 0) continue;
        // The i-th edge element goes with the stub's i-th edge, whatever
        // their numbers.
        int16_t position = 0;
        for (const xmldom::Node& edge : edges) {
            if (position == INT16_MAX) ThrowError(err::kOverflow);
            ++position;
            const xmldom::Node setpoint = Required(edge.selectSingleNode(monitoring.setpointPath));
            Required(edge.selectSingleNode(monitoring.remainingPath)).setNodeTypedValue(setpoint.nodeTypedValue());
            host::PlaceToolEdge& stubEdge = EdgeAt(proxy, position);
            (stubEdge.*monitoring.setRemaining)((stubEdge.*monitoring.setpoint)());
        }
    }
    WriteState(proxy, stored, state);
    proxy.SetCommandResult(kRestoreDone);
}

void RPCPlaceDataWorker::WriteData(host::PlaceDataProxy& proxy, const xmldom::Node& stored) {
    const int16_t oldState = Stub(proxy).TcTp8();
    const std::shared_ptr<host::PlaceAndToolStub> stub = proxy.ToolStub();
    const xmldom::Node toolData = proxy.ToolData();
    // One walk of the handed-back document reads what the mapping and the
    // write-back take from it. A missing document goes to the mapping as
    // it is, which reports it.
    std::optional<HandedBackDocument> handedBack;
    if (toolData) handedBack = ReadHandedBack(toolData);
    if ((handedBack ? Container().XML2PATS(stub, handedBack->tool) : Container().XML2PATS(stub, toolData)) != 0) {
        // The proxy hears of the failure from the command result.
        (void)ReportFailure(trace::kRPCPlaceDataWorker, 22,
                            std::string(kCommandPrefix) + "PlaceAndToolStube aktualisieren fehlgeschlagen");
        proxy.SetCommandResult(host::kCommandFailed);
        return;
    }
    // The write-back asks for the document again; when the host hands back
    // the same one, its edited values are those already read.
    const xmldom::Node toolDataAgain = proxy.ToolData();
    std::optional<std::vector<EditedValue>> edited;
    if (handedBack && toolDataAgain == toolData) edited = std::move(handedBack->edited);
    if (SetChangedPlaceData(toolDataAgain, std::move(edited)) != 0) {
        // The proxy hears of the failure from the command result.
        (void)ReportFailure(trace::kRPCPlaceDataWorker, 23,
                            std::string(kCommandPrefix) + "ViewId aktualisieren fehlgeschlagen");
        proxy.SetCommandResult(host::kCommandFailed);
        return;
    }
    // A tool whose values give no state (no monitoring, no edges) keeps the
    // state it had; one the host put into the document does not count.
    WriteState(proxy, stored, EvaluateState(proxy, oldState).value_or(oldState));
    proxy.SetCommandResult(kWriteDone);
}

int32_t RPCPlaceDataWorker::SetChangedPlaceData(const xmldom::Node& toolData,
                                                std::optional<std::vector<EditedValue>> editedValues) {
    try {
        if (!editedValues) editedValues = ReadEditedValues(Required(toolData));
        const std::vector<EditedValue>& edited = *editedValues;
        TraceIfOn(trace::kRPCPlaceDataWorker, [] { return std::string(kWriteBack) + " -> "; });
        TraceIfOn(trace::kPlaceDataXmlDump, [&] { return std::string(kWriteBack) + " -> XML -> " + toolData.xml(); });
        host::PlaceDataProxy& proxy = Required(pPlaceData);
        if (!Stub(proxy).ToolDataValid()) {
            proxy.SetCommandResult(host::kCommandFailed);
            return err::kInvalidArgument;
        }
        const xmldom::Node stored = Required(Container().GetToolDetails(proxy.ToolStub()));
        // A handed-back document that is the stored one changes under the
        // loop below: its values are read before the first change, as they
        // were handed back. Any other is read value by value, once.
        std::vector<std::string> handedBack;
        if (stored.ownerDocument() == toolData.ownerDocument()) {
            for (const EditedValue& value : edited) handedBack.push_back(EditedText(value));
        }
        // The stored edges are taken at the first edited value, before the
        // first write, and stay those edges to the end: the last write-back's
        // when they still hold, else selected anew. A document handed back
        // without edits costs no search of the stored one.
        bool edgesTaken = false;
        host::TraceService& trace = Trace();
        for (std::size_t i = 0; i < edited.size(); ++i) {
            const EditedValue& value = edited[i];
            const std::string& WzElementTyp = value.group;
            const int16_t WzElementPar = ElementPar(value.name);
            std::optional<std::string> text;
            const auto WzElementData = [&]() -> const std::string& {
                if (!text) text = handedBack.empty() ? EditedText(value) : handedBack[i];
                return *text;
            };
            if (!value.insideDataElem || !value.index) ThrowError(err::kMissingObject);
            const int16_t EdgeNo = TextToInt16(*value.index);
            if (trace.IsOn(trace::kRPCPlaceDataWorker)) {
                const auto write = [&trace](const char* label, const std::string& line) {
                    std::string traced = kWriteBack;
                    traced.append(" -> ").append(label).append(" = ").append(line);
                    trace.Write(trace::kRPCPlaceDataWorker, traced);
                };
                write("WzElementTyp", WzElementTyp);
                write("WzElementPar", std::to_string(WzElementPar));
                write("WzElementData", WzElementData());
                write("EdgeNo", std::to_string(EdgeNo));
            }
            if (!edgesTaken) {
                if (!storedEdges_ || !storedEdges_->Indexes(stored)) storedEdges_.emplace(stored);
                edgesTaken = true;
            }
            const xmldom::Node edge = storedEdges_->Find(EdgeNo);
            if (!edge) continue;
            // The target is found by its names, never by a path composed
            // from them: the names come from the host's document. It bears
            // the edited element's own name, or the value would go into
            // another element (TC_MOP1.5 into TC_MOP5, TC_MOP02 into TC_MOP2).
            const std::string targetName = WzElementTyp + std::to_string(WzElementPar);
            if (targetName != BaseName(value.name)) ThrowError(err::kMissingObject, kNoTarget);
            const xmldom::Node target = Required(SelectGroupValue(edge, WzElementTyp, targetName));
            storedEdges_->ForgetBelow(target);
            target.setNodeTypedValue(WzElementData());
        }
        return 0;
    } catch (...) {
        // An edge forgotten for a write that did not happen would stay
        // forgotten: the next write-back selects the edges again.
        storedEdges_.reset();
        // The description follows the operation's name directly.
        return ReportCurrentFailureAs(trace::kRPCPlaceDataWorker, 3, [](const Error& failure) {
            return std::string(kWriteBack) + "()" + failure.description;
        });
    }
}

}  // namespace kestwick
