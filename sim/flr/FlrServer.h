// flr-server's network part: listens on a TCP address and serves every
// connection with an FlrSession on the host computer, all on the thread
// that calls Run, until Stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "sim/flr/FlrSession.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/Socket.h"

namespace kestwick::sim {

// How long a connection may keep its slot without using it.
struct ConnectionTimeouts {
    // From the connection to its first whole line (its secret, or its
    // first command).
    std::chrono::milliseconds firstLine{5000};
    // Between two commands of a connection that has shown it speaks the
    // protocol.
    std::chrono::milliseconds idle{60000};
};

class FlrServer {
public:
    // At most this many connections at once. Connections that have not yet
    // shown they speak the protocol (FlrSession::Proven) never take the last
    // kReservedSlots: when they would, the oldest of them is closed, so that
    // idle or slow connections cannot lock a client with the secret out.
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
    void Accept(std::list<Client>& clients, int& nextId);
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
    Endpoint listening_;
};

}  // namespace kestwick::sim
