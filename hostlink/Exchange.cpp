#include "hostlink/Exchange.h"

#include <utility>

#include <kestwick/base/Error.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/HostTimer.h>
#include <kestwick/host/lunet.h>
#include "base/Text.h"
#include "common/Numbers.h"
#include "common/Trace.h"

namespace kestwick {

namespace {

constexpr const char* kServiceTopic = "Ostrac|RPC";

// Whether a state value read by its leading number (blanks, an optional
// sign, digits; a text without digits counts as 0) is other than 0.
bool LeadingNumberIsNonZero(std::string_view value) {
    std::string_view rest = text::Trim(value, " ");
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    for (const char c : rest) {
        if (!text::IsDigit(c)) break;
        if (c != '0') return true;
    }
    return false;
}

// The control's LastError for a failure trace; 0 when there is no control
// or it cannot say.
int32_t LastErrorOf(const std::shared_ptr<host::lunet>& control) noexcept {
    if (!control) return 0;
    try {
        return control->LastError();
    } catch (...) {
        return 0;
    }
}

std::shared_ptr<host::lunet> NewControl() {
    std::shared_ptr<host::lunet> control = host::CurrentHostFactory().CreateLunet();
    if (!control) ThrowError(err::kMissingObject);
    return control;
}

std::shared_ptr<host::HostTimer> NewTimer(std::string_view name) {
    std::shared_ptr<host::HostTimer> timer = host::CurrentHostFactory().CreateHostTimer();
    if (!timer) ThrowError(err::kMissingObject);
    timer->SetName(std::string(name));
    return timer;
}

// Closes and releases a timer and its connection; failures are ignored.
void CloseTimer(std::shared_ptr<host::HostTimer>& timer, Connection& connection) noexcept {
    connection.Disconnect();
    if (!timer) return;
    try {
        timer->Close();
    } catch (...) {
        // Released all the same.
    }
    timer.reset();
}

}  // namespace

Exchange::Exchange(const ExchangeNames& names) : names_(names) {}

void Exchange::RequireToolIdField(std::string_view toolId) {
    if (!text::IsToolIdField(toolId)) {
        ThrowError(err::kInvalidArgument, "Werkzeugkennung ungültig: " + text::EscapeControls(toolId));
    }
}

Exchange::~Exchange() { LeaveGate(); }

void Exchange::TraceEntry(std::string_view operation) const {
    TraceIfOn(names_.module, [&] {
        return std::string(names_.className) + "." + std::string(operation) + "()" + std::string(names_.entryEnd);
    });
}

int32_t Exchange::ReportFailure(int32_t code, std::string_view operation, std::string_view message) const {
    return kestwick::ReportFailure(
        names_.module, code,
        std::string(names_.className) + "." + std::string(operation) + ": " + std::string(message));
}

int32_t Exchange::Init(const std::shared_ptr<ContainerServices>& owner) {
    try {
        TraceEntry("Init");
        owner_ = owner;
        activHandling = kIdle;

        lunetGetState = NewControl();
        lunetGetStateConnection_ =
            lunetGetState->DdeNotify.Connect(shared_from_this(), &Exchange::lunetGetState_DdeNotify);
        lunetGetState->SetServiceTopic(kServiceTopic);
        lunetGetState->SetItem(std::string(names_.stateItem));
        lunetGetState->SetAction(host::kLunetLinkAdvise);

        if (const int32_t failed = InitDataItems(); failed != 0) return failed;

        tmrTimeOut = NewTimer("tmrTimeOut");
        tmrTimeOutConnection_ = tmrTimeOut->OnTimer.Connect(shared_from_this(), &Exchange::tmrTimeOut_OnTimer);
        tmrSSW = NewTimer(names_.pollingTimer);
        tmrSSWConnection_ = tmrSSW->OnTimer.Connect(shared_from_this(), &Exchange::tmrSSW_OnTimer);
        return 0;
    } catch (...) {
        return ReportCurrentFailure(names_.module, 10, std::string(names_.className) + ".Init ");
    }
}

void Exchange::Free() {
    // A host reacting inside the data-link calls below may release the
    // last holder of this object; it lives until Free returns.
    const std::shared_ptr<Exchange> self = weak_from_this().lock();
    try {
        TraceEntry("Free");
    } catch (...) {
        // Free never fails; each step below runs on its own.
    }
    try {
        // A host computer still busy with (or failed on) this exchange is
        // told to give it up. Only while the exchange holds its turn is the
        // host computer's job its own: the state item of an exchange that
        // waits, or that has ended, tells of another exchange's job.
        if (lunetGetState && names_.gate().Holds(this) && LeadingNumberIsNonZero(lunetGetState->Value())) {
            // Free goes on whatever the answer: the poke is a courtesy.
            (void)SyncPoke(std::string(names_.stateItem), "-99");
        }
    } catch (...) {
    }
    try {
        DropToolData();
    } catch (...) {
    }
    lunetGetStateConnection_.Disconnect();
    if (lunetGetState) {
        try {
            lunetGetState->SetAction(host::kLunetTerminate);
        } catch (...) {
        }
        lunetGetState.reset();
    }
    CloseTimer(tmrTimeOut, tmrTimeOutConnection_);
    CloseTimer(tmrSSW, tmrSSWConnection_);
    LeaveGate();
}

// The synchronous calls below block the host's thread until the control
// returns (the TCP control gives up after its time-out). A host that runs
// its event loop meanwhile may raise this exchange's timers inside the
// call; the guard of the run skips them.
int32_t Exchange::SyncPoke(const std::string& item, const std::string& value) {
    std::shared_ptr<host::lunet> control;
    try {
        TraceEntry("SyncPoke");
        control = NewControl();
        control->SetAction(host::kLunetTerminate);
        control->SetServiceTopic(kServiceTopic);
        control->SetItem(item);
        control->SetValue(value);
        control->SetAction(host::kLunetPoke);
        return 0;
    } catch (...) {
        const std::string details = " : Item -> " + item + " : Value -> " + value + ": ServiceTopic->" + kServiceTopic +
                                    ": LastError->" + std::to_string(LastErrorOf(control));
        return ReportCurrentFailure(names_.module, 30, std::string(names_.className) + ".SyncPoke: ", details);
    }
}

int32_t Exchange::SyncRequest(const std::string& item, std::string& value) {
    value.clear();
    try {
        TraceEntry("SyncRequest");
        const std::shared_ptr<host::lunet> control = NewControl();
        control->SetAction(host::kLunetTerminate);
        control->SetServiceTopic(kServiceTopic);
        control->SetItem(item);
        control->SetAction(host::kLunetRequest);
        value = control->Value();
        return 0;
    } catch (...) {
        value.clear();
        return ReportCurrentFailure(names_.module, 40, std::string(names_.className) + ".SyncRequest: ");
    }
}

void Exchange::lunetGetState_DdeNotify(int16_t& Flag) {
    try {
        if (Flag == INT16_MAX) ThrowError(err::kOverflow);
        ++Flag;
    } catch (...) {
        // A notification has no result: the report is all the host learns.
        (void)ReportCurrentFailure(names_.module, 50, std::string(names_.className) + ".lunetGetState_DdeNotify: ");
    }
}

void Exchange::RequireInitialised() const {
    if (!lunetGetState || !tmrTimeOut || !tmrSSW) ThrowError(err::kMissingObject);
}

void Exchange::Start() {
    RequireInitialised();
    activHandling = kSend;
    // The exchange waits for its turn from its start, behind those that
    // started before it.
    names_.gate().Queue(this);
    RunStateMachine();
}

void Exchange::NotifySuccess() {
    RaiseNotify(0);
    LeaveGate();
}

void Exchange::tmrSSW_OnTimer() {
    if (running_) return;
    try {
        TraceIfOn(names_.module, [&] {
            return std::string(names_.className) + "." + std::string(names_.pollingTimer) + "_OnTimer():";
        });
        tmrSSW->SetEnabled(false);
        ElapsedMs += tmrSSW->Interval();
        if (ElapsedMs > kPollingLimit) {
            activHandling = kPollingTimeOut;
            ElapsedMs = 0;
        }
    } catch (...) {
        // The run below arms the timer again, so the exchange goes on; a
        // timer event has no result: the report is all the host learns.
        (void)ReportCurrentFailure(
            names_.module, 70, std::string(names_.className) + "." + std::string(names_.pollingTimer) + "_OnTimer: ");
    }
    RunStateMachine();
}

void Exchange::tmrTimeOut_OnTimer() {
    if (running_) return;
    try {
        TraceIfOn(names_.module, [&] { return std::string(names_.className) + ".tmrTimeOut_OnTimer():"; });
        tmrTimeOut->SetEnabled(false);
    } catch (...) {
        // The wait ends all the same; the report is all the host learns.
        (void)ReportCurrentFailure(names_.module, 80, std::string(names_.className) + ".tmrTimeOut_OnTimer: ");
    }
    ElapsedMs = 0;
    activHandling = kTimeOut;
    RunStateMachine();
}

void Exchange::RunStateMachine() {
    if (running_) return;
    // The listener of Notify may free and release this object; the run
    // keeps it alive until it returns, and the state link through its
    // calls, which a Free inside them would release.
    const std::shared_ptr<Exchange> self = weak_from_this().lock();
    const std::shared_ptr<host::lunet> state = lunetGetState;
    running_ = true;
    struct EndOfRun {
        bool& running;
        ~EndOfRun() { running = false; }
    } endOfRun{running_};
    bool polling = false;
    try {
        tmrSSW->SetInterval(kPollingInterval);
        tmrSSW->SetEnabled(true);
        polling = true;
        for (;;) {
            TraceIfOn(names_.module, [&] {
                return std::string(names_.className) + "." + std::string(names_.machine) + "(): activHandling -> " +
                       std::to_string(activHandling);
            });
            switch (activHandling) {
            case kIdle: ElapsedMs = 0; return;
            case kSend: {
                const std::string value = state->Value();
                // A Free inside a data-link call ends the run where it is.
                if (Freed()) return;
                // A state that is no number fails the run; the next poll retries.
                if (TextToDouble(value) != 0) return;
                // Another exchange of the process at these items: wait as
                // for a busy host computer.
                if (!names_.gate().TryTake(this)) return;
                if (SyncPoke(std::string(names_.dataItem), DataValue()) == 0) {
                    if (Freed()) return;
                    // The wait begins before its time-out is armed: should
                    // arming fail, the polling limit still ends the wait,
                    // and the data item is never poked twice.
                    ElapsedMs = 0;
                    activHandling = kWait;
                    tmrTimeOut->SetInterval(kTimeOutInterval);
                    tmrTimeOut->SetEnabled(true);
                    return;
                }
                // The machine goes on to its failed state; the report is the trace line.
                (void)ReportFailure(61, names_.machine, std::string(names_.dataItem) + " schreiben fehlgeschlagen");
                activHandling = kFailed;
                break;
            }
            case kWait: {
                const std::string value = state->Value();
                if (Freed()) return;
                if (value == "0") {
                    ElapsedMs = 0;
                    if (Complete()) return;
                } else if (value == "-1") {
                    ElapsedMs = 0;
                    // The machine goes on to its failed state; the report is the trace line.
                    (void)ReportFailure(64, names_.machine, std::string(names_.dataItem) + " Fehler vom FLR");
                    activHandling = kFailed;
                } else {
                    return;
                }
                break;
            }
            case kPollingTimeOut:
            case kFailed:
            case kTimeOut: End(activHandling); return;
            default: return;
            }
        }
    } catch (...) {
        // A timer tick has no result: the report is all the host learns.
        (void)ReportCurrentFailure(names_.module, 60,
                                   std::string(names_.className) + "." + std::string(names_.machine) + ": ");
    }
    // Without its polling timer nothing would run the exchange again, so it
    // ends as failed rather than staying open for good.
    if (!polling && activHandling != kIdle) {
        try {
            End(kFailed);
        } catch (...) {
            // A timer event has no result: the report is all the host learns.
            (void)ReportCurrentFailure(names_.module, 60,
                                       std::string(names_.className) + "." + std::string(names_.machine) + ": ");
        }
    }
}

void Exchange::End(int32_t error) {
    ElapsedMs = 0;
    activHandling = kIdle;
    DropToolData();
    RaiseNotify(error);
    LeaveGate();
}

}  // namespace kestwick
