// The machinery that WzFromFLR and WzToFLR share: one exchange with the host
// computer through the data-link control. A persistent link watches the host
// computer's state item, a polling timer (500 ms) drives the state machine,
// a time-out timer (30000 ms) ends a wait, and the derived class gives the
// value it pokes, its completion step and its Notify. From its poke to its
// end the exchange holds its kind's gate (ExchangeGate), so that no other
// exchange of the process pokes the same items meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <kestwick/base/Event.h>
#include "common/ContainerServices.h"
#include "hostlink/ExchangeGate.h"

namespace kestwick::host {
class HostTimer;
class lunet;
}  // namespace kestwick::host

namespace kestwick {

// What tells the two exchange classes apart in traces and items.
struct ExchangeNames {
    std::string_view className;       // "WzFromFLR"
    int32_t module;                   // trace module
    std::string_view entryEnd;        // what follows "()" in entry lines: "" or ":"
    std::string_view startOperation;  // "WzDataRequest"
    std::string_view stateItem;       // "GetState"
    std::string_view dataItem;        // "T_DATA_H", poked in state 1
    std::string_view machine;         // "SSW_T_DATA_H"
    std::string_view pollingTimer;    // "tmrSSW_T_DATA_H"
    ExchangeGate& (*gate)();          // the turns at these items
};

class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    // States of activHandling.
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kSend = 1;
    static constexpr int32_t kWait = 2;
    static constexpr int32_t kPollingTimeOut = 101;
    static constexpr int32_t kFailed = 102;
    static constexpr int32_t kTimeOut = 103;

    static constexpr int32_t kPollingInterval = 500;
    static constexpr int32_t kPollingLimit = 30000;
    static constexpr int32_t kTimeOutInterval = 30000;

    // Leaves the gate, should the exchange still hold or wait for it.
    virtual ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Keeps the owner, links the state item and creates both timers. 0 on
    // success, otherwise the report number.
    [[nodiscard]] int32_t Init(const std::shared_ptr<ContainerServices>& owner);
    // Ends the exchange: tells a host computer that is not idle with this
    // exchange's job to stop ("-99"), drops the tool data, ends the state link and closes the
    // timers, and leaves the gate. Every step runs even if an earlier one
    // fails; a second call does nothing. Free may come inside a run (a host
    // running its event loop inside a data-link call): the run then stops
    // where it is.
    void Free();

    // One-shot poke and request through a new data-link control. 0 on
    // success, otherwise the report number (the value is then "").
    [[nodiscard]] int32_t SyncPoke(const std::string& item, const std::string& value);
    [[nodiscard]] int32_t SyncRequest(const std::string& item, std::string& value);

    // Handler of the state link's DdeNotify: adds 1 to Flag.
    void lunetGetState_DdeNotify(int16_t& Flag);

protected:
    explicit Exchange(const ExchangeNames& names);

    // An exchange whose Init did not complete (or that was freed) has no
    // timers to run it, so no Notify could ever come: its start is refused
    // with Error 91.
    void RequireInitialised() const;
    // The start operation's part: sets state 1 and runs the machine.
    void Start();
    // The entry line of an operation ("WzFromFLR.Free()"), when tracing is on.
    void TraceEntry(std::string_view operation) const;
    // Refuses (Error 5) a tool identifier that would change the fields of
    // the value poked to the host computer: one holding "|" or a control
    // character.
    static void RequireToolIdField(std::string_view toolId);
    // Reports a failure the exchange detects itself: the class name, ".",
    // the operation, ": " and a fixed message. Gives the report number.
    [[nodiscard]] int32_t ReportFailure(int32_t code, std::string_view operation, std::string_view message) const;
    const ExchangeNames& Names() const { return names_; }

    // What the derived class adds.
    // Runs in Init between the state link and the timers; 0 to go on,
    // otherwise the report number that Init gives.
    [[nodiscard]] virtual int32_t InitDataItems() { return 0; }
    // The value poked to the data item in state 1.
    virtual std::string DataValue() const = 0;
    // The completion step, run in state 2 when the host computer is done.
    // It either ends the run (true) or has set an error state for the
    // machine to go on with (false).
    virtual bool Complete() = 0;
    // Drops the tool data the exchange holds.
    virtual void DropToolData() = 0;
    // Raises Notify; the exchange touches no member after it but its turn,
    // which it gives up once the listener has had the outcome (the run keeps
    // the exchange alive): a Free in the listener still tells the host
    // computer to give up a job the exchange ended without.
    virtual void RaiseNotify(int32_t error) = 0;

    // The completion step's end on success: the exchange raises Notify 0 and
    // leaves the gate.
    void NotifySuccess();
    // Whether Free has run, possibly inside a data-link call of this run.
    bool Freed() const { return !tmrSSW; }

    int32_t activHandling = kIdle;

private:
    // One run of the state machine. A run raised inside a run of the same
    // exchange returns at once.
    void RunStateMachine();
    // Ends the exchange with the error state's number: state 0, the tool
    // data dropped, Notify raised, the gate left.
    void End(int32_t error);
    // Timer events raised inside a run of this exchange (a host running its
    // event loop inside a data-link call) are skipped and change nothing:
    // the timer stays on, so a polling tick comes again with the next one
    // and a time-out with its next firing.
    void tmrSSW_OnTimer();
    void tmrTimeOut_OnTimer();
    void LeaveGate() noexcept { names_.gate().Leave(this); }

    const ExchangeNames& names_;
    // The container only creates and frees the exchange; it holds the
    // exchange, so a strong reference back would make a cycle.
    std::weak_ptr<ContainerServices> owner_;
    std::shared_ptr<host::lunet> lunetGetState;
    std::shared_ptr<host::HostTimer> tmrTimeOut;
    std::shared_ptr<host::HostTimer> tmrSSW;
    Connection lunetGetStateConnection_;
    Connection tmrTimeOutConnection_;
    Connection tmrSSWConnection_;
    int32_t ElapsedMs = 0;
    bool running_ = false;
};

}  // namespace kestwick
