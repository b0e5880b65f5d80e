// The host computer's file access: whole files read through one
// descriptor, and files written so that a crash never leaves one half
// written (the bytes go to a new file beside the target, are flushed to
// disk, and that file is renamed over the target).
#pragma once

#include <string>
#include <string_view>

namespace kestwick::sim {

// Throws kestwick::Error 75 when the file cannot be written.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The bytes of a regular file. With followLinks false a link as the last
// step of the path is refused (Error 70). Error 53 when there is no such
// file or it cannot be read.
std::string ReadWholeFile(const std::string& path, bool followLinks = true);

}  // namespace kestwick::sim
