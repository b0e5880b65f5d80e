// Fuzz target of the TCP link's client side: any bytes as what a server
// answers. A server on a loopback port sends the input, cut at NUL bytes
// into what each connection gets (stray lines, escape bytes, partial and
// overlong replies), then closes its side; the control makes its calls
// against it. Every call must end (with a value or an Error), and a value
// must be one line.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/host/lunet.h>
#include "sim/flr/Socket.h"
#include "sim/flr/TcpLunet.h"

namespace {

using namespace kestwick;

struct Listener {
    sim::Endpoint bound;
    sim::Fd fd = sim::Listen({"127.0.0.1", 0}, bound);
};

// Accepts connections until stopped and sends each its part of the input.
void Serve(const Listener& listener, std::string_view input, const std::atomic<bool>& stop) {
    std::vector<sim::Fd> open;
    while (!stop) {
        pollfd entry{listener.fd.Get(), POLLIN, 0};
        if (::poll(&entry, 1, 5) <= 0) continue;
        sim::Fd fd(::accept(listener.fd.Get(), nullptr, nullptr));
        if (!fd) continue;
        const std::size_t nul = input.find('\0');
        const std::string_view part = input.substr(0, nul);
        input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
        ::send(fd.Get(), part.data(), part.size(), MSG_NOSIGNAL);
        ::shutdown(fd.Get(), SHUT_WR);
        open.push_back(std::move(fd));  // closed at the end, so that no reset cuts what was sent
    }
}

void CheckValue(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Listener listener;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::atomic<bool> stop{false};
    std::thread server([&] { Serve(listener, input, stop); });
    {
        sim::TcpLunet control({listener.bound, "", std::chrono::milliseconds(1000)});
        control.SetServiceTopic("Ostrac|RPC");
        control.SetItem("GetState");
        const auto call = [&](int action) {
            try {
                control.SetAction(action);
                CheckValue(control.Value());
            } catch (const Error& failure) {
                if (failure.number == 0) std::abort();
            }
        };
        call(host::kLunetLinkAdvise);
        call(host::kLunetRequest);
        control.SetValue("-|26|DRILL_8,1");
        call(host::kLunetPoke);
        call(host::kLunetRequest);
        call(host::kLunetTerminate);
    }
    stop = true;
    server.join();
    return 0;
}
