#include "sim/flr/FlrServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestwick::sim {

namespace {

// A connection whose replies pile up unread beyond this is closed.
constexpr std::size_t kMaxUnsent = 1 << 20;

struct Client {
    Client(Fd socket, FlrSession connection) : fd(std::move(socket)), session(std::move(connection)) {}
    Fd fd;
    FlrSession session;
    std::string unsent;
    bool closing = false;
};

// Sends what it can without blocking; false when the connection is gone.
bool Flush(Client& client) {
    while (!client.unsent.empty()) {
        const ssize_t n = ::send(client.fd.Get(), client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL);
        if (n > 0) {
            client.unsent.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && client.unsent.size() <= kMaxUnsent;
        }
    }
    return !client.closing;
}

std::string HostOf(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

uint16_t PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

}  // namespace

FlrServer::FlrServer(HostComputer& computer, const Endpoint& listen, std::string token, FlrSession::Log log)
    : computer_(computer), token_(std::move(token)), log_(std::move(log)) {
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(Resolve(listen, true), &freeaddrinfo);
    if (!addresses) throw std::runtime_error("unknown address " + FormatEndpoint(listen));
    const addrinfo* address = addresses.get();
    listen_ = Fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
    const int one = 1;
    if (!listen_ || ::setsockopt(listen_.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listen_.Get(), address->ai_addr, address->ai_addrlen) != 0 || ::listen(listen_.Get(), 16) != 0 ||
        !SetNonBlocking(listen_.Get())) {
        throw std::runtime_error("cannot listen on " + FormatEndpoint(listen));
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listen_.Get(), reinterpret_cast<sockaddr*>(&bound), &size);
    listening_ = {HostOf(bound), PortOf(bound)};

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
    wakeRead_ = Fd(pipe[0]);
    wakeWrite_ = Fd(pipe[1]);
}

void FlrServer::Stop() noexcept {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_.Get(), &byte, 1);
}

void FlrServer::Run() {
    std::list<Client> clients;
    int nextId = 1;
    std::vector<pollfd> entries;
    std::vector<std::list<Client>::iterator> polled;
    for (;;) {
        entries.assign({{wakeRead_.Get(), POLLIN, 0}, {listen_.Get(), POLLIN, 0}});
        polled.clear();
        for (auto it = clients.begin(); it != clients.end(); ++it) {
            entries.push_back({it->fd.Get(), static_cast<short>(POLLIN | (it->unsent.empty() ? 0 : POLLOUT)), 0});
            polled.push_back(it);
        }
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (entries[0].revents != 0) return;

        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& client = *polled[i];
            const short events = entries[i + 2].revents;
            bool open = true;
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t n = ::recv(client.fd.Get(), buffer, sizeof buffer, 0);
                if (n > 0) {
                    // Input after the session ended is dropped.
                    if (!client.closing) client.closing = !client.session.Receive({buffer, static_cast<std::size_t>(n)}, client.unsent);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    open = false;
                }
            }
            if (open) open = Flush(client);
            if (!open) clients.erase(polled[i]);
        }

        if (entries[1].revents & POLLIN) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            Fd socket(::accept4(listen_.Get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (socket && static_cast<int>(clients.size()) < kMaxConnections) {
                const std::string name = "[" + std::to_string(nextId++) + "] ";
                FlrSession::Log log;
                if (log_) log = [this, name](const std::string& line) { log_(name + line); };
                if (log_) log_(name + "connection from " + FormatEndpoint({HostOf(peer), PortOf(peer)}));
                clients.emplace_back(std::move(socket), FlrSession(computer_, token_, std::move(log)));
            }
        }
    }
}

}  // namespace kestwick::sim
