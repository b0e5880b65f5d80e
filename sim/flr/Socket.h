// Small socket helpers of the TCP link and flr-server: an owned file
// descriptor, "HOST:PORT" addresses, and name resolution without DNS
// look-ups of service names.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestwick::sim {

// Closes its descriptor when destroyed.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset() noexcept;

private:
    int fd_ = -1;
};

struct Endpoint {
    std::string host;
    uint16_t port = 0;
};

// "127.0.0.1:7000", "localhost:7000", "[::1]:7000"; nothing when malformed.
std::optional<Endpoint> ParseEndpoint(std::string_view text);
std::string FormatEndpoint(const Endpoint& endpoint);

// The addresses of an endpoint (passive: for a listening socket); the
// caller frees them with freeaddrinfo. Nothing when the host is unknown.
addrinfo* Resolve(const Endpoint& endpoint, bool passive);

// Switches a descriptor to non-blocking; false on failure.
bool SetNonBlocking(int fd);

}  // namespace kestwick::sim
