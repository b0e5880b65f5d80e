#include "sim/flr/FlrConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include <kestwick/base/Error.h>
#include "sim/flr/HostComputer.h"

namespace kestwick::sim {

namespace {

[[noreturn]] void Lost(const std::string& why) { ThrowError(kFlrNoConnection, "Keine Verbindung zum FLR: " + why); }

}  // namespace

FlrConnection::FlrConnection(const Endpoint& server, const std::string& token, const std::string& client,
                             std::chrono::milliseconds timeout)
    : timeout_(timeout) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
    Connect(server, deadline);
    // The server closes a connection whose secret is wrong without a word.
    if (!token.empty()) Present(FlrCommand::Kind::Token, token, deadline);
    // Without its identity the connection would be a client of its own,
    // blind to the request the process's other controls made.
    if (!client.empty()) Present(FlrCommand::Kind::Client, client, deadline);
}

void FlrConnection::Present(FlrCommand::Kind kind, const std::string& value, Deadline deadline) {
    const bool token = kind == FlrCommand::Kind::Token;
    const std::optional<std::string> line = FormatCommand({kind, "", "", value});
    if (!line) ThrowError(err::kInvalidArgument, token ? "Token ungültig" : "Kennung ungültig");
    SendLine(*line, deadline);
    const std::optional<FlrReply> reply = ParseReply(ReadLine(deadline));
    if (!reply || !reply->ok) Lost(token ? "Token abgelehnt" : "Kennung abgelehnt");
}

void FlrConnection::Connect(const Endpoint& server, Deadline deadline) {
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(Resolve(server, false), &freeaddrinfo);
    if (!addresses) Lost("unbekannter Rechner " + server.host);
    for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
        Fd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
        if (!fd || !SetNonBlocking(fd.Get())) continue;
        if (::connect(fd.Get(), address->ai_addr, address->ai_addrlen) != 0) {
            // On a non-blocking socket EINPROGRESS means that the connection is still being made;
            // another error moves on to the next address.
            if (errno != EINPROGRESS) continue;
            // Stored before the outcome is known because Wait polls socket_. A time-out in Wait
            // throws, so the remaining addresses are not tried.
            socket_ = std::move(fd);
            Wait(POLLOUT, deadline);
            int error = 0;
            socklen_t size = sizeof error;
            // Readiness for writing only says that the attempt has ended; SO_ERROR tells how, with
            // 0 for connected.
            if (::getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                socket_.Reset();
                continue;
            }
        } else {
            socket_ = std::move(fd);
        }
        // Commands are short lines that each wait for a reply, so TCP_NODELAY sends them without
        // holding them back to be gathered with later data.
        const int one = 1;
        ::setsockopt(socket_.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return;
    }
    Lost(FormatEndpoint(server));
}

void FlrConnection::Wait(short events, Deadline deadline) {
    for (;;) {
        // Rounded up so that a remainder of 0.4 ms polls for 1 ms; rounded down it would be 0 and
        // count as a time-out too early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            socket_.Reset();
            ThrowError(kFlrTimeOut, "Zeitüberschreitung beim Warten auf den FLR");
        }
        pollfd entry{socket_.Get(), events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // Poll also reports errors and a hang-up as ready; the send, recv or SO_ERROR query that
        // follows brings them to light.
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) {
            socket_.Reset();
            Lost("poll");
        }
    }
}

void FlrConnection::SendLine(const std::string& line, Deadline deadline) {
    const std::string bytes = line + "\n";
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a connection closed by the server an error result instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(socket_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Wait(POLLOUT, deadline);
        } else {
            socket_.Reset();
            Lost("Senden fehlgeschlagen");
        }
    }
}

std::string FlrConnection::ReadLine(Deadline deadline) {
    for (;;) {
        // The buffer is asked before the socket, since one receive may have brought more than one
        // line.
        if (std::optional<std::string> line = received_.NextLine()) return *line;
        if (received_.Overflowed()) {
            socket_.Reset();
            Lost("Antwort zu lang");
        }
        char buffer[4096];
        const ssize_t n = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            received_.Append({buffer, static_cast<std::size_t>(n)});
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Wait(POLLIN, deadline);
        } else {
            socket_.Reset();
            Lost("Verbindung getrennt");
        }
    }
}

bool FlrConnection::HasStrayInput() const {
    if (received_.HoldsBytes()) return true;
    pollfd entry{socket_.Get(), POLLIN, 0};
    // A time-out of 0 makes poll return at once. Anything but 0 counts as stray, a failed poll
    // included.
    return socket_ && ::poll(&entry, 1, 0) != 0;
}

FlrReply FlrConnection::Call(const FlrCommand& command) {
    const std::optional<std::string> line = FormatCommand(command);
    // Checked before anything is sent, so a command that cannot be formatted leaves the connection
    // usable.
    if (!line) ThrowError(err::kInvalidArgument, "Wert kann nicht übertragen werden");
    if (!socket_) Lost("Verbindung getrennt");
    const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
    SendLine(*line, deadline);
    const std::optional<FlrReply> reply = ParseReply(ReadLine(deadline));
    if (!reply) {
        socket_.Reset();
        Lost("Antwort unlesbar");
    }
    return *reply;
}

}  // namespace kestwick::sim
