// Writes a file so that a crash never leaves it half written: the bytes go
// to a new file beside the target, are flushed to disk, and that file is
// renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace kestwick::sim {

// Throws kestwick::Error 75 when the file cannot be written.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kestwick::sim
