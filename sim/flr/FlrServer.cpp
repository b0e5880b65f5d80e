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
#include <utility>
#include <vector>

namespace kestwick::sim {

namespace {

// A connection whose replies pile up unread beyond this is closed.
constexpr std::size_t kMaxUnsent = 1 << 20;
// The closes of unproven connections are logged as one line at most this
// often: any peer can open and drop connections.
constexpr auto kCountInterval = std::chrono::seconds(1);
// How long the listener rests when not even the spare descriptor can be had.
constexpr auto kListenerRest = std::chrono::seconds(1);

// The wait of poll until the earliest deadline, in milliseconds (at least 0).
int MillisecondsUntil(FlrServer::Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - FlrServer::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

Fd OpenSpare() { return Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

// Whether a connection waits to be accepted.
bool Waiting(const Fd& listener) {
    pollfd entry{listener.Get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

struct FlrServer::Client {
    Client(Fd socket, HostComputer& computer, const std::string& token, FlrSession::Log log, std::string label,
           Clock::time_point now)
        : fd(std::move(socket)), session(computer, token, std::move(log)), name(std::move(label)), opened(now) {}
    Fd fd;
    FlrSession session;
    std::string name;
    Clock::time_point opened;
    Clock::time_point lastLine;                     // of the last whole line, once proven
    std::optional<Clock::time_point> partialSince;  // since when a line waits for its LF
    std::string unsent;
    bool closing = false;
};

FlrServer::FlrServer(HostComputer& computer, const Endpoint& listen, std::string token, FlrSession::Log log,
                     ConnectionTimeouts timeouts)
    : computer_(computer), token_(std::move(token)), log_(std::move(log)), timeouts_(timeouts) {
    listen_ = Listen(listen, listening_);
    if (!SetNonBlocking(listen_.Get())) throw std::runtime_error("cannot listen on " + FormatEndpoint(listen));

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
    wakeRead_ = Fd(pipe[0]);
    wakeWrite_ = Fd(pipe[1]);
    spare_ = OpenSpare();
    if (!spare_) throw std::runtime_error("no spare descriptor");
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

FlrServer::Clock::time_point FlrServer::DeadlineOf(const Client& client) const {
    if (!client.session.Proven()) return client.opened + timeouts_.firstLine;
    // Only whole lines earn more time: a byte now and then keeps no slot.
    Clock::time_point deadline = client.lastLine + timeouts_.idle;
    if (client.partialSince) deadline = std::min(deadline, *client.partialSince + timeouts_.firstLine);
    return deadline;
}

void FlrServer::Count(const std::string& reason) {
    if (!reason.empty()) ++unprovenClosed_[reason];
}

void FlrServer::SayCounts(Clock::time_point now, bool always) {
    if (unprovenClosed_.empty() || (!always && now < nextCount_)) return;
    std::string line = "closed before they spoke the protocol:";
    const char* separator = " ";
    for (const auto& [reason, count] : unprovenClosed_) {
        line.append(separator).append(std::to_string(count)).append(" ").append(reason);
        separator = ", ";
    }
    Say(line);
    unprovenClosed_.clear();
    nextCount_ = now + kCountInterval;
}

void FlrServer::Close(std::list<Client>& clients, std::list<Client>::iterator client, const std::string& reason) {
    if (client->session.Proven()) {
        Say(client->name + "closed: " + reason);
    } else {
        Count(reason);
    }
    clients.erase(client);
    listenAgain_ = {};  // a descriptor is free again
}

bool FlrServer::CloseOldestUnproven(std::list<Client>& clients) {
    const auto oldest =
        std::find_if(clients.begin(), clients.end(), [](const Client& c) { return !c.session.Proven(); });
    if (oldest == clients.end()) return false;
    Close(clients, oldest, "room for a new connection");
    return true;
}

// Out of descriptors with every connection proven: the newcomer is taken
// with the spare descriptor and closed at once, so that it learns at once
// and the listener does not stay readable. Without even the spare, the
// listener rests for a while. False when nothing more is waiting.
bool FlrServer::TurnAway(Clock::time_point now) {
    spare_.Reset();
    const bool taken = static_cast<bool>(Fd(::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC)));
    spare_ = OpenSpare();
    if (taken) Count("turned away, out of descriptors");
    if (!spare_) listenAgain_ = now + kListenerRest;
    return taken && spare_;
}

// Takes every waiting connection. One that has not shown it speaks the
// protocol may not take a reserved slot: the oldest such connection makes
// room for it. Out of descriptors, the oldest such connection makes room
// too; when there is none, the newcomer is turned away.
void FlrServer::Accept(std::list<Client>& clients, int& nextId, Clock::time_point now) {
    if (!spare_) spare_ = OpenSpare();
    for (;;) {
        Fd socket(::accept4(listen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // accept4 fails for want of a descriptor even when nobody waits.
            if (!OutOfDescriptors(errno) || !Waiting(listen_)) return;
            if (CloseOldestUnproven(clients)) continue;
            if (!spare_ || !TurnAway(now)) return;
            continue;
        }
        const auto unproven = static_cast<std::size_t>(
            std::count_if(clients.begin(), clients.end(), [](const Client& c) { return !c.session.Proven(); }));
        if (unproven >= kMaxConnections - kReservedSlots) {
            CloseOldestUnproven(clients);
        } else if (clients.size() >= kMaxConnections) {
            continue;
        }
        const std::string name = "[" + std::to_string(nextId++) + "] ";
        FlrSession::Log log;
        // A connection is logged once it is admitted, so that a peer
        // without the secret writes nothing to the log.
        if (log_) {
            log = [this, name, peer = FormatEndpoint(PeerOf(socket.Get())),
                   introduced = false](const std::string& line) mutable {
                if (!std::exchange(introduced, true)) Say(std::string(name).append("connection from ").append(peer));
                Say(name + line);
            };
        }
        clients.emplace_back(std::move(socket), computer_, token_, std::move(log), name, now);
    }
}

void FlrServer::Run() {
    std::list<Client> clients;
    int nextId = 1;
    std::vector<pollfd> entries;
    std::vector<std::list<Client>::iterator> polled;
    for (;;) {
        const bool listening = Clock::now() >= listenAgain_;
        entries.assign({{wakeRead_.Get(), POLLIN, 0}, {listen_.Get(), static_cast<short>(listening ? POLLIN : 0), 0}});
        polled.clear();
        Clock::time_point earliest = Clock::now() + std::chrono::minutes(1);
        if (!listening) earliest = std::min(earliest, listenAgain_);
        if (!unprovenClosed_.empty()) earliest = std::min(earliest, nextCount_);
        for (auto it = clients.begin(); it != clients.end(); ++it) {
            entries.push_back({it->fd.Get(), static_cast<short>(POLLIN | (it->unsent.empty() ? 0 : POLLOUT)), 0});
            polled.push_back(it);
            earliest = std::min(earliest, DeadlineOf(*it));
        }
        if (::poll(entries.data(), entries.size(), MillisecondsUntil(earliest)) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (entries[0].revents != 0) break;

        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& client = *polled[i];
            const short events = entries[i + 2].revents;
            bool open = true;
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t n = ::recv(client.fd.Get(), buffer, sizeof buffer, 0);
                if (n > 0) {
                    // Input after the session ended is dropped.
                    if (!client.closing) Receive(client, {buffer, static_cast<std::size_t>(n)}, now);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    open = false;
                }
            }
            if (open && DeadlineOf(client) <= now) {
                Close(clients, polled[i],
                      !client.session.Proven() ? "no first line in time"
                      : client.partialSince && *client.partialSince + timeouts_.firstLine <= now
                          ? "line incomplete in time"
                          : "idle");
                continue;
            }
            if (open) open = Flush(client);
            if (!open) {
                clients.erase(polled[i]);
                listenAgain_ = {};
            }
        }

        if (entries[1].revents & POLLIN) Accept(clients, nextId, now);
        SayCounts(now, false);
    }
    SayCounts(Clock::now(), true);
}

void FlrServer::Receive(Client& client, std::string_view bytes, Clock::time_point now) {
    const std::uint64_t lines = client.session.Lines();
    client.closing = !client.session.Receive(bytes, client.unsent);
    if (client.closing && !client.session.Proven()) Count(client.session.Refusal());
    const bool tookLines = client.session.Lines() != lines;
    if (tookLines) client.lastLine = now;
    if (!client.session.HoldsPartialLine()) {
        client.partialSince.reset();
    } else if (tookLines || !client.partialSince) {
        client.partialSince = now;
    }
}

}  // namespace kestwick::sim
