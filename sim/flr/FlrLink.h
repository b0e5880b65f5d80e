// Puts a link to the host computer behind the stand-in host's data-link
// controls: every control the component creates through the factory then
// reaches that host computer, in-process or through flr-server.
#pragma once

#include <memory>

#include "sim/flr/HostComputer.h"
#include "sim/flr/TcpLunet.h"
#include "sim/host/SimFactory.h"

namespace kestwick::sim {

void UseInProcessLink(SimFactory& factory, std::shared_ptr<HostComputer> computer);
void UseTcpLink(SimFactory& factory, TcpLinkOptions options);

}  // namespace kestwick::sim
