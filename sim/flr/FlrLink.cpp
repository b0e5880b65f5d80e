/*
 * Each function gives the factory a creator that it can run for every new control. The in-process
 * controls share one host computer and one set of faults, while the TCP controls share just their
 * options.
 */
#include "sim/flr/FlrLink.h"

#include <utility>

#include "sim/flr/InProcessLunet.h"

namespace kestwick::sim {

void UseInProcessLink(SimFactory& factory, std::shared_ptr<HostComputer> computer) {
    factory.Faults()->Declare(kLunetFaultPoints);
    factory.SetLunetCreator([computer = std::move(computer), faults = factory.Faults()] {
        return std::make_shared<InProcessLunet>(computer, faults);
    });
}

void UseTcpLink(SimFactory& factory, TcpLinkOptions options) {
    factory.SetLunetCreator([options = std::move(options)] { return std::make_shared<TcpLunet>(options); });
}

}  // namespace kestwick::sim
