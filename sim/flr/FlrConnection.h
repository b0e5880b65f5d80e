// The client end of one flr-server connection: connects, presents the
// shared secret and the client's identity, and makes calls of one command line and one reply line.
// Every call, the connection included, ends within the time-out: a dead or
// silent server gives a failure (282 no connection, 286 time-out), never a
// call that hangs.
#pragma once

#include <chrono>
#include <string>

#include "sim/flr/FlrProtocol.h"
#include "sim/flr/Socket.h"

namespace kestwick::sim {

class FlrConnection {
public:
    // An empty token or client is not presented. Throws kestwick::Error
    // 282 or 286, or 5 for a token or client that no line can carry.
    FlrConnection(const Endpoint& server, const std::string& token, const std::string& client,
                  std::chrono::milliseconds timeout);

    // Sends the command and gives the server's reply; throws Error 282 or
    // 286 when the connection fails, and 5 for a command that no line can
    // carry. After a failure the connection is unusable.
    FlrReply Call(const FlrCommand& command);

    // Whether the server sent something while no call waited for it (a
    // reply to nothing, or its close): a connection that is out of step
    // is of no more use.
    bool HasStrayInput() const;

private:
    using Deadline = std::chrono::steady_clock::time_point;
    void Connect(const Endpoint& server, Deadline deadline);
    // Sends a token or client line; a refusal ends the connection (282).
    void Present(FlrCommand::Kind kind, const std::string& value, Deadline deadline);
    void SendLine(const std::string& line, Deadline deadline);
    std::string ReadLine(Deadline deadline);
    // Waits until the socket is ready for events or the deadline passes.
    void Wait(short events, Deadline deadline);

    std::chrono::milliseconds timeout_;
    Fd socket_;
    LineBuffer received_;
};

}  // namespace kestwick::sim
