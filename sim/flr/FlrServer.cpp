#include "sim/flr/FlrServer.h"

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

}  // namespace

FlrServer::FlrServer(HostComputer& computer, const Endpoint& listen, std::string token, FlrSession::Log log)
    : computer_(computer), token_(std::move(token)), log_(std::move(log)) {
    listen_ = Listen(listen, listening_);
    if (!SetNonBlocking(listen_.Get())) throw std::runtime_error("cannot listen on " + FormatEndpoint(listen));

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
                    if (!client.closing)
                        client.closing = !client.session.Receive({buffer, static_cast<std::size_t>(n)}, client.unsent);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    open = false;
                }
            }
            if (open) open = Flush(client);
            if (!open) clients.erase(polled[i]);
        }

        if (entries[1].revents & POLLIN) {
            Fd socket(::accept4(listen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (socket && static_cast<int>(clients.size()) < kMaxConnections) {
                const std::string name = "[" + std::to_string(nextId++) + "] ";
                FlrSession::Log log;
                if (log_) log = [this, name](const std::string& line) { log_(name + line); };
                if (log_) log_(name + "connection from " + FormatEndpoint(PeerOf(socket.Get())));
                clients.emplace_back(std::move(socket), FlrSession(computer_, token_, std::move(log)));
            }
        }
    }
}

}  // namespace kestwick::sim
