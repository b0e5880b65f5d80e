// The version line written when the first container of a thread starts.
#pragma once

#include <string>

namespace kestwick {

// First five characters of the base library's product version.
std::string GetExternVersion();
// The base library's build version.
std::string GetInternVersion();
// Product, build, file name, start time, copyright, project build, suffix.
std::string getVersionForLog(const std::string& product, const std::string& fileName, const std::string& suffix);

}  // namespace kestwick
