// The check of --link before the shift: that flr-server answers at the
// address and takes the token. Without it a missing server would show only
// as one time-out after another, step by step.
#pragma once

#include <string>

#include "sim/flr/Socket.h"

namespace kestwick::demo {

// Throws std::runtime_error with the system's reason and what to do.
void CheckLink(const sim::Endpoint& server, const std::string& token);

}  // namespace kestwick::demo
