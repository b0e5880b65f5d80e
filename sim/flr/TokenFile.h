// The shared secret of flr-server and its clients, read from a file so that
// it never stands on a command line. Both sides read it with this one
// function, so that a file one side takes the other takes alike.
#pragma once

#include <cstddef>
#include <string>

namespace kestwick::sim {

// The largest token file.
inline constexpr std::size_t kMaxTokenFileBytes = 1024;

// The token of a file: a regular file of at most kMaxTokenFileBytes holding
// one line, ended by LF, CR LF or nothing, without a blank at either end
// and without control characters. Anything else throws std::runtime_error
// naming the file and the reason.
std::string ReadTokenFile(const std::string& path);

}  // namespace kestwick::sim
