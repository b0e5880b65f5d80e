// Puts a link to the host computer behind the stand-in host's data-link
// controls: every control the component creates through the factory then
// reaches that host computer, in-process or through flr-server. The controls
// of one factory are one client of the host computer: they share its
// requests and reports, and no other factory's controls see them.
#pragma once

#include <memory>
#include <string>

#include "sim/flr/HostComputer.h"
#include "sim/flr/TcpLunet.h"
#include "sim/host/SimFactory.h"

namespace kestwick::sim {

// Gives the host computer's key of the factory's client.
std::string UseInProcessLink(SimFactory& factory, std::shared_ptr<HostComputer> computer);
// Without a client in the options the factory's controls present a new one.
void UseTcpLink(SimFactory& factory, TcpLinkOptions options);

}  // namespace kestwick::sim
