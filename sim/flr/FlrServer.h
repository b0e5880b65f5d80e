// flr-server's network part: listens on a TCP address and serves every
// connection with an FlrSession on the host computer, all on the thread
// that calls Run, until Stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "sim/flr/FlrSession.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/Socket.h"

namespace kestwick::sim {

// How long a connection may keep its slot without using it.
struct ConnectionTimeouts {
    // From the connection to its first whole line (its secret, or its
    // first command), and from the first byte of any later line to its LF.
    std::chrono::milliseconds firstLine{5000};
    // From the last whole line of a connection that has shown it speaks
    // the protocol.
    std::chrono::milliseconds idle{60000};
};

class FlrServer {
public:
    using Clock = std::chrono::steady_clock;

    // At most this many connections at once. Connections that have not yet
    // shown they speak the protocol (FlrSession::Proven) never take the last
    // kReservedSlots: when they would, the oldest of them is closed, so that
    // idle or slow connections cannot lock a client with the secret out.
    // Out of descriptors, the oldest of them is closed as well, or, when
    // there is none, the newcomer is taken with a spare descriptor and
    // closed. Their closes are logged as counts, never a line each.
    static constexpr std::size_t kMaxConnections = 256;
    static constexpr std::size_t kReservedSlots = 32;

    // Binds and listens (port 0: a free port); throws std::runtime_error.
    FlrServer(HostComputer& computer, const Endpoint& listen, std::string token, FlrSession::Log log = {},
              ConnectionTimeouts timeouts = {});
    FlrServer(const FlrServer&) = delete;
    FlrServer& operator=(const FlrServer&) = delete;

    // The address it listens on, with the port it got.
    const Endpoint& Listening() const { return listening_; }

    // Serves until Stop is called; closes every connection when it ends.
    void Run();
    // Safe from a signal handler and from another thread.
    void Stop() noexcept;

private:
    struct Client;
    void Accept(std::list<Client>& clients, int& nextId, Clock::time_point now);
    bool TurnAway(Clock::time_point now);
    void Receive(Client& client, std::string_view bytes, Clock::time_point now);
    Clock::time_point DeadlineOf(const Client& client) const;
    // Closes a connection: a proven one with a line of the reason, another
    // counted under it.
    void Close(std::list<Client>& clients, std::list<Client>::iterator client, const std::string& reason);
    bool CloseOldestUnproven(std::list<Client>& clients);
    void Count(const std::string& reason);
    // Logs the counts of unproven connections closed, at most once a while
    // unless always.
    void SayCounts(Clock::time_point now, bool always);
    void Say(const std::string& line) const;
    // Sends what it can without blocking; false when the connection is gone.
    static bool Flush(Client& client);

    HostComputer& computer_;
    std::string token_;
    FlrSession::Log log_;
    ConnectionTimeouts timeouts_;
    Fd listen_;
    Fd wakeRead_;
    Fd wakeWrite_;
    Fd spare_;  // given up to accept a connection when no other descriptor is free
    Endpoint listening_;
    Clock::time_point listenAgain_;  // the listener rests until then
    std::map<std::string, std::uint64_t> unprovenClosed_;
    Clock::time_point nextCount_;
};

}  // namespace kestwick::sim
