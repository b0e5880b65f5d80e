/*
 * Finds out in two stages whether the server can be used. A bare TCP connect to each resolved
 * address comes first, because it yields the system's own reason for a failure; that socket is
 * then dropped. A second connection presents the token and asks for GetState, which shows that the
 * server accepts the token and answers requests. Failures leave as std::runtime_error with a hint
 * that fits the stage.
 */
#include "apps/kestwick-demo/LinkCheck.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <kestwick/base/Error.h>
#include "sim/flr/FlrConnection.h"

namespace kestwick::demo {

namespace {

// The wait applies to each address in turn: a name with two silent addresses takes about 4 seconds
// to fail.
constexpr int kConnectTimeoutMs = 2000;
constexpr const char* kHint = "start build/bin/flr-server --sample-tools";

// Connects once to each address of the server; empty when one took the
// connection, otherwise the system's reason for the last refusal.
std::string ConnectFailure(const sim::Endpoint& server) {
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(sim::Resolve(server, false), &freeaddrinfo);
    if (!addresses) return "unknown host " + server.host;
    int error = 0;
    for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
        sim::Fd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
        if (!fd || !sim::SetNonBlocking(fd.Get())) {
            error = errno;
            continue;
        }
        if (::connect(fd.Get(), address->ai_addr, address->ai_addrlen) == 0) return {};
        if (errno != EINPROGRESS) {
            error = errno;
            continue;
        }
        pollfd ready{fd.Get(), POLLOUT, 0};
        if (::poll(&ready, 1, kConnectTimeoutMs) != 1) {
            error = ETIMEDOUT;
            continue;
        }
        socklen_t size = sizeof error;
        // A refused connect also makes the socket writable, so POLLOUT alone proves nothing.
        // SO_ERROR gives the outcome: 0 for connected, otherwise a code such as ECONNREFUSED,
        // which stays in error for the message unless a later address replaces it.
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return {};
    }
    return std::strerror(error);
}

[[noreturn]] void Fail(const sim::Endpoint& server, const std::string& reason, const std::string& hint) {
    throw std::runtime_error("--link: flr-server at " + sim::FormatEndpoint(server) + " does not answer: " + reason +
                             "\n  (" + hint + ")");
}

}  // namespace

void CheckLink(const sim::Endpoint& server, const std::string& token) {
    if (const std::string reason = ConnectFailure(server); !reason.empty()) Fail(server, reason, kHint);
    // The token is presented on connecting; a server that wants another
    // one, or none, closes the connection.
    try {
        sim::FlrConnection connection(server, token, "", std::chrono::milliseconds(kConnectTimeoutMs));
        const sim::FlrReply reply = connection.Call({sim::FlrCommand::Kind::Request, "Ostrac|RPC", "GetState", ""});
        // The exception thrown here is no kestwick Error, so it passes the handler below and keeps
        // this hint.
        if (!reply.ok) Fail(server, reply.text + " (" + std::to_string(reply.number) + ")", kHint);
    } catch (const Error& error) {
        Fail(server, error.description + " (" + std::to_string(error.number) + ")",
             token.empty() ? "was it started with --token? then give the same file to --token"
                           : "is the token file the one the server was started with?");
    }
}

}  // namespace kestwick::demo
