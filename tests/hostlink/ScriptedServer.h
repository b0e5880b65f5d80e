// A stand-in for flr-server that answers each command line with whatever
// bytes its script gives (several lines, escape bytes, nothing at all), on
// a free loopback port and a thread of its own. Connections are counted
// from 1 in the order they came.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <thread>

#include "sim/flr/Socket.h"

namespace kestwick::test {

class ScriptedServer {
public:
    // The bytes to send for a line (without its LF) of a connection.
    using Script = std::function<std::string(int connection, const std::string& line)>;

    explicit ScriptedServer(Script script)
        : script_(std::move(script)), listen_(sim::Listen({"127.0.0.1", 0}, bound_)) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    const sim::Endpoint& Address() const { return bound_; }
    int Connections() const { return connections_; }

private:
    struct Client {
        sim::Fd fd;
        int number;
        std::string received;
    };

    void Serve() {
        std::list<Client> clients;
        while (!stop_) {
            std::vector<pollfd> entries{{listen_.Get(), POLLIN, 0}};
            for (const Client& client : clients) entries.push_back({client.fd.Get(), POLLIN, 0});
            // The short wait only lets the destructor end the thread.
            if (::poll(entries.data(), entries.size(), 10) <= 0) continue;
            auto it = clients.begin();
            for (std::size_t i = 1; i < entries.size(); ++i) {
                auto current = it++;
                if (entries[i].revents == 0) continue;
                if (!Receive(*current)) clients.erase(current);
            }
            if (entries[0].revents & POLLIN) {
                sim::Fd fd(::accept(listen_.Get(), nullptr, nullptr));
                if (fd) clients.push_back({std::move(fd), ++connections_, {}});
            }
        }
    }

    // Answers every whole line received; false when the client is gone.
    bool Receive(Client& client) {
        char buffer[4096];
        const ssize_t n = ::recv(client.fd.Get(), buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        client.received.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t lf = client.received.find('\n'); lf != std::string::npos; lf = client.received.find('\n')) {
            const std::string reply = script_(client.number, client.received.substr(0, lf));
            client.received.erase(0, lf + 1);
            if (!reply.empty() && ::send(client.fd.Get(), reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return false;
        }
        return true;
    }

    Script script_;
    sim::Endpoint bound_;
    sim::Fd listen_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
};

}  // namespace kestwick::test
