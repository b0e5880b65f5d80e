// flr-server's network part: listens on a TCP address and serves every
// connection with an FlrSession on the host computer, all on the thread
// that calls Run, until Stop.
#pragma once

#include <cstdint>
#include <string>

#include "sim/flr/FlrSession.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/Socket.h"

namespace kestwick::sim {

class FlrServer {
public:
    // At most this many connections at once; further ones are closed.
    static constexpr int kMaxConnections = 64;

    // Binds and listens (port 0: a free port); throws std::runtime_error.
    FlrServer(HostComputer& computer, const Endpoint& listen, std::string token, FlrSession::Log log = {});
    FlrServer(const FlrServer&) = delete;
    FlrServer& operator=(const FlrServer&) = delete;

    // The address it listens on, with the port it got.
    const Endpoint& Listening() const { return listening_; }

    // Serves until Stop is called; closes every connection when it ends.
    void Run();
    // Safe from a signal handler and from another thread.
    void Stop() noexcept;

private:
    HostComputer& computer_;
    std::string token_;
    FlrSession::Log log_;
    Fd listen_;
    Fd wakeRead_;
    Fd wakeWrite_;
    Endpoint listening_;
};

}  // namespace kestwick::sim
