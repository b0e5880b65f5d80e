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

// The same for a component in the given folder: the base library is looked
// for there, the version file in VersionFolderFor(componentFolder). The
// functions above pass ComponentFolder().
std::string GetExternVersion(const std::string& componentFolder);
std::string GetInternVersion(const std::string& componentFolder);
std::string getVersionForLog(const std::string& product, const std::string& fileName, const std::string& suffix,
                             const std::string& componentFolder);

}  // namespace kestwick
