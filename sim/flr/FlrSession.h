// The server side of one flr-server connection, apart from the socket: it
// takes the received bytes, checks the shared secret, runs each command on
// the host computer and gives the reply bytes. A connection that does not
// present the secret first, or that sends a line over the limit, is to be
// closed. The connection's commands are those of the client it presents
// (CLIENT, before its first command); one that presents none is a client
// of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sim/flr/FlrProtocol.h"
#include "sim/flr/HostComputer.h"

namespace kestwick::sim {

class FlrSession {
public:
    using Log = std::function<void(const std::string&)>;

    // An empty token lets every connection in. The log gets one line per
    // exchange of an admitted connection, peers' texts escaped; it never
    // shows the token.
    FlrSession(HostComputer& computer, std::string token, Log log = {});
    // Forgets the jobs of a connection that was a client of its own.
    ~FlrSession();
    FlrSession(const FlrSession&) = delete;
    FlrSession& operator=(const FlrSession&) = delete;

    // Handles the bytes, appending replies to out. False when the
    // connection must be closed (after out has been sent).
    bool Receive(std::string_view bytes, std::string& out);
    // Whether the connection has shown it speaks the protocol: it presented
    // the secret, or (without one) sent a first command.
    bool Proven() const { return proven_; }
    // Whole lines taken so far.
    std::uint64_t Lines() const { return lines_; }
    // Whether bytes of a line wait for its LF.
    bool HoldsPartialLine() const { return received_.HoldsBytes(); }
    // Why the session ended before the connection was admitted, which is
    // not logged (any peer could fill the log); empty otherwise.
    const std::string& Refusal() const { return refusal_; }

private:
    // Handles one line; false when the connection must be closed.
    bool Handle(const std::string& line, std::string& out);
    FlrReply Run(const FlrCommand& command);
    FlrReply Present(const std::string& client);
    void Say(const std::string& text) const;

    HostComputer& computer_;
    std::string token_;
    Log log_;
    std::string client_;
    bool presented_ = false;
    bool admitted_;
    bool proven_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t commands_ = 0;
    std::string refusal_;
    LineBuffer received_;
};

// Whether two secrets are equal, in a time that does not depend on where
// they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace kestwick::sim
