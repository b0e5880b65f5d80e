// Turns at the host computer's items. The host computer has one state item
// and one reply item for all requests, and one state item for all reports,
// so two exchanges that poke at once read each other's outcome. A gate lets
// one exchange of the process at a time use them: the exchange queues when
// it starts, takes the gate just before its poke and gives it up when it
// ends. Exchanges of every thread share the two gates, so the gate is the
// one part of the component locked across threads; it never blocks: an
// exchange that cannot take it returns and tries at its next poll.
#pragma once

#include <deque>
#include <mutex>

namespace kestwick {

class ExchangeGate {
public:
    // What identifies an exchange at the gate: the exchange object itself.
    using Holder = const void*;

    // The gates of requests ("T_DATA_H", "GetState", "R_DATA_M") and of
    // reports ("R_DATA_H", "GetRDHState"), one each for the process.
    static ExchangeGate& ForRequests();
    static ExchangeGate& ForReports();

    // Joins the end of the queue, unless already queued or holding the gate.
    void Queue(Holder holder);
    // True when holder holds the gate: it did already, or the gate was free
    // and holder was first in the queue (or no one queued). A holder that is
    // neither waits behind the queue.
    [[nodiscard]] bool TryTake(Holder holder);
    // Whether holder holds the gate.
    [[nodiscard]] bool Holds(Holder holder);
    // Gives up the gate, or the place in the queue; nothing when holder has
    // neither.
    void Leave(Holder holder) noexcept;

private:
    std::mutex mutex_;
    Holder owner_ = nullptr;
    std::deque<Holder> waiting_;
};

}  // namespace kestwick
