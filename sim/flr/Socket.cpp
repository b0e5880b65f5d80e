/*
 * Converts between "HOST:PORT" text, socket addresses and listening sockets. Listen passes its
 * endpoint through Resolve, then through socket, bind and listen, and hands the open descriptor
 * back in an Fd. EndpointOf goes the other way, from a socket address to host and port, and serves
 * both Listen and PeerOf. Failures show in different ways: ParseEndpoint gives nothing, Resolve a
 * null pointer, PeerOf an empty Endpoint, and Listen throws std::runtime_error.
 */
#include "sim/flr/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <stdexcept>

namespace kestwick::sim {

namespace {

Endpoint EndpointOf(const sockaddr_storage& address) {
    // Starts as an empty string, so an address that inet_ntop cannot write gives an empty host
    // instead of stray bytes.
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return {text, ntohs(v6.sin6_port)};
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return {text, ntohs(v4.sin_port)};
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, or it would leak; the exchange then leaves
        // -1 in other, so that only one Fd closes the new one.
        Reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Fd::Reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<Endpoint> ParseEndpoint(std::string_view text) {
    Endpoint endpoint;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:7000" close is 4: the host is the 3 characters from index 1, "::1", and the
        // port starts at index 6.
        endpoint.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        endpoint.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // An IPv6 host needs its brackets: "::1:7000" would split into "::1" and "7000", but could
        // as well be an address without a port.
        if (endpoint.host.find(':') != std::string::npos) return std::nullopt;
    }
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), endpoint.port);
    // from_chars reports a port above 65535 as out of range, and the end check refuses trailing
    // characters, as in "70x".
    if (endpoint.host.empty() || port.empty() || error != std::errc() || end != port.data() + port.size()) {
        return std::nullopt;
    }
    return endpoint;
}

std::string FormatEndpoint(const Endpoint& endpoint) {
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

addrinfo* Resolve(const Endpoint& endpoint, bool passive) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* result = nullptr;
    const std::string port = std::to_string(endpoint.port);
    if (::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &result) != 0) return nullptr;
    return result;
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

Endpoint PeerOf(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    return EndpointOf(address);
}

Fd Listen(const Endpoint& endpoint, Endpoint& bound) {
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(Resolve(endpoint, true), &freeaddrinfo);
    if (!addresses) throw std::runtime_error("unknown address " + FormatEndpoint(endpoint));
    const addrinfo* address = addresses.get();
    Fd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
    const int one = 1;
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (!fd || ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd.Get(), address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd.Get(), SOMAXCONN) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        throw std::runtime_error("cannot listen on " + FormatEndpoint(endpoint));
    }
    // Read back from the socket, because for port 0 the system picks the port; bound stays
    // untouched when Listen throws.
    bound = EndpointOf(local);
    return fd;
}

}  // namespace kestwick::sim
