#include "sim/flr/FlrLink.h"

#include <utility>

#include "sim/flr/InProcessLunet.h"

namespace kestwick::sim {

std::string UseInProcessLink(SimFactory& factory, std::shared_ptr<HostComputer> computer) {
    factory.Faults()->Declare(kLunetFaultPoints);
    std::string client = computer->NewClient();
    factory.SetLunetCreator([computer = std::move(computer), faults = factory.Faults(), client] {
        return std::make_shared<InProcessLunet>(computer, faults, client);
    });
    return client;
}

void UseTcpLink(SimFactory& factory, TcpLinkOptions options) {
    if (options.client.empty()) options.client = NewClientId();
    factory.SetLunetCreator([options = std::move(options)] { return std::make_shared<TcpLunet>(options); });
}

}  // namespace kestwick::sim
