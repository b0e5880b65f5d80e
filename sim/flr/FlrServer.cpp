/*
 * Drives all connections from one poll loop on the calling thread: Accept adds clients to a list
 * that Run owns, each client's bytes go to its FlrSession, and Flush sends the replies without
 * blocking. A socket failure, a passed deadline or a finished session removes the client from the
 * list, which closes its socket. Stop only makes a pipe readable; poll reports that and Run
 * returns.
 */
#include "sim/flr/FlrServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestwick::sim {

namespace {

using Clock = std::chrono::steady_clock;

// A connection whose replies pile up unread beyond this is closed.
constexpr std::size_t kMaxUnsent = 1 << 20;

}  // namespace

struct FlrServer::Client {
    Client(Fd socket, FlrSession connection, std::string label, Clock::time_point until)
        : fd(std::move(socket)), session(std::move(connection)), name(std::move(label)), deadline(until) {}
    Fd fd;
    FlrSession session;
    std::string name;
    Clock::time_point deadline;  // closed when it passes without a line
    std::string unsent;
    // Set once the session has ended; the client then stays only to send what is left in unsent,
    // and Flush returns false when that is empty.
    bool closing = false;
};

namespace {

// The wait of poll until the earliest deadline, in milliseconds (at least 0).
int MillisecondsUntil(Clock::time_point deadline) {
    // Rounded up, because with 0.4 ms left a truncated 0 would make poll return at once, again and
    // again, until the deadline had passed; this waits 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

FlrServer::FlrServer(HostComputer& computer, const Endpoint& listen, std::string token, FlrSession::Log log,
                     ConnectionTimeouts timeouts)
    : computer_(computer), token_(std::move(token)), log_(std::move(log)), timeouts_(timeouts) {
    listen_ = Listen(listen, listening_);
    if (!SetNonBlocking(listen_.Get())) throw std::runtime_error("cannot listen on " + FormatEndpoint(listen));

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
    wakeRead_ = Fd(pipe[0]);
    wakeWrite_ = Fd(pipe[1]);
}

void FlrServer::Stop() noexcept {
    // The pipe does not block, so a full one cannot hold up the caller, and it is readable
    // already. Run leaves the byte in the pipe, so a Stop before Run still ends it, and a later
    // Run returns at once too.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_.Get(), &byte, 1);
}

bool FlrServer::Flush(Client& client) {
    while (!client.unsent.empty()) {
        const ssize_t n = ::send(client.fd.Get(), client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL);
        if (n > 0) {
            client.unsent.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The backlog is measured only when the socket takes no more, so a large reply to a
            // client that keeps reading does not close it.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && client.unsent.size() <= kMaxUnsent;
        }
    }
    return !client.closing;
}

void FlrServer::Say(const std::string& line) const {
    if (log_) log_(line);
}

// Takes every waiting connection. One that has not shown it speaks the
// protocol may not take a reserved slot: the oldest such connection makes
// room for it, and when there is none to close, it is closed itself.
void FlrServer::Accept(std::list<Client>& clients, int& nextId) {
    for (;;) {
        Fd socket(::accept4(listen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) return;
        const auto unproven = static_cast<std::size_t>(
            std::count_if(clients.begin(), clients.end(), [](const Client& c) { return !c.session.Proven(); }));
        // The limit is 256 - 32 = 224: with 224 unproven clients one is erased and the new one
        // makes 224 again. That also frees a slot in a full list, so the total needs no check
        // here. Clients are appended, so the first unproven one is the oldest, and the count
        // guarantees that one is found.
        if (unproven >= kMaxConnections - kReservedSlots) {
            const auto oldest =
                std::find_if(clients.begin(), clients.end(), [](const Client& c) { return !c.session.Proven(); });
            Say(oldest->name + "closed: room for a new connection");
            clients.erase(oldest);
        } else if (clients.size() >= kMaxConnections) {
            continue;
        }
        const std::string name = "[" + std::to_string(nextId++) + "] ";
        FlrSession::Log log;
        if (log_) log = [this, name](const std::string& line) { log_(name + line); };
        Say(name + "connection from " + FormatEndpoint(PeerOf(socket.Get())));
        clients.emplace_back(std::move(socket), FlrSession(computer_, token_, std::move(log)), name,
                             Clock::now() + timeouts_.firstLine);
    }
}

void FlrServer::Run() {
    std::list<Client> clients;
    int nextId = 1;
    std::vector<pollfd> entries;
    std::vector<std::list<Client>::iterator> polled;
    for (;;) {
        entries.assign({{wakeRead_.Get(), POLLIN, 0}, {listen_.Get(), POLLIN, 0}});
        polled.clear();
        Clock::time_point earliest = Clock::now() + std::chrono::minutes(1);
        for (auto it = clients.begin(); it != clients.end(); ++it) {
            // The entry of polled[i] is entries[i + 2], after the pipe and the listening socket.
            // POLLOUT is asked for only while text is unsent; an idle socket is nearly always
            // writable and would keep waking poll.
            entries.push_back({it->fd.Get(), static_cast<short>(POLLIN | (it->unsent.empty() ? 0 : POLLOUT)), 0});
            polled.push_back(it);
            earliest = std::min(earliest, it->deadline);
        }
        if (::poll(entries.data(), entries.size(), MillisecondsUntil(earliest)) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (entries[0].revents != 0) return;

        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& client = *polled[i];
            const short events = entries[i + 2].revents;
            bool open = true;
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                // One read per round keeps a busy client from holding up the others; poll reports
                // whatever is left again in the next round.
                const ssize_t n = ::recv(client.fd.Get(), buffer, sizeof buffer, 0);
                if (n > 0) {
                    // Input after the session ended is dropped.
                    if (!client.closing)
                        client.closing = !client.session.Receive({buffer, static_cast<std::size_t>(n)}, client.unsent);
                    // Only a connection that speaks the protocol earns more time.
                    if (client.session.Proven()) client.deadline = now + timeouts_.idle;
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    open = false;
                }
            }
            // Checked after the read, so a command that arrived in time has already extended the
            // deadline, while an unproven client sending partial lines gains nothing.
            if (open && client.deadline <= now) {
                Say(client.name + (client.session.Proven() ? "closed: idle" : "closed: no first line in time"));
                open = false;
            }
            if (open) open = Flush(client);
            if (!open) clients.erase(polled[i]);
        }

        // Must follow the loop over polled: Accept may erase a client, which would leave its
        // iterator there dangling.
        if (entries[1].revents & POLLIN) Accept(clients, nextId);
    }
}

}  // namespace kestwick::sim
