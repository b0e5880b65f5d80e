// The server side of one flr-server connection, apart from the socket: it
// takes the received bytes, checks the shared secret, runs each command on
// the host computer and gives the reply bytes. A connection that does not
// present the secret first, or that sends a line over the limit, is to be
// closed.
#pragma once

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
    // exchange; it never shows the token.
    FlrSession(HostComputer& computer, std::string token, Log log = {});

    // Handles the bytes, appending replies to out. False when the
    // connection must be closed (after out has been sent).
    bool Receive(std::string_view bytes, std::string& out);
    // Whether the connection has shown it speaks the protocol: it presented
    // the secret, or (without one) sent a first command.
    bool Proven() const { return proven_; }

private:
    // Handles one line; false when the connection must be closed.
    bool Handle(const std::string& line, std::string& out);
    FlrReply Run(const FlrCommand& command);
    void Say(const std::string& text) const;

    HostComputer& computer_;
    std::string token_;
    Log log_;
    bool admitted_;
    bool proven_ = false;
    LineBuffer lines_;
};

// Whether two secrets are equal, in a time that does not depend on where
// they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace kestwick::sim
