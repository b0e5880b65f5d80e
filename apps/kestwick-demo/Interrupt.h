// Ctrl-C, a hang-up or kill end the demo without leaving its folder behind:
// the signals are taken by a thread of their own, which removes the folder
// and ends the process with the signal's exit status.
#pragma once

#include <string>

namespace kestwick::demo {

// Blocks SIGINT, SIGTERM and SIGHUP for the process; call it before any
// other thread starts.
void TakeTerminationSignals();

// From now on a termination signal removes the folder.
void RemoveOnTermination(const std::string& folder);

}  // namespace kestwick::demo
