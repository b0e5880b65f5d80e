// Where the component lives and where its version file is looked for
// (common/ProfileReader.h reads the file).
#pragma once

#include <string>

namespace kestwick {

// Full path of the component's own file (the shared library or program
// this code is linked into).
std::string ComponentFile();
// The folder of that file.
std::string ComponentFolder();
// The component's file name without folder and extension; a shared
// library also loses its "lib" prefix ("libkestwick.so" gives "kestwick").
std::string ComponentName();
// That rule applied to a given file path.
std::string ComponentNameFor(const std::string& componentFile);

// The folder of "Version.txt": the component's folder, or in a development
// tree the build tree's release folder.
std::string GetVersionFolder();
// The rules of GetVersionFolder applied to a given folder.
std::string VersionFolderFor(const std::string& componentFolder);

}  // namespace kestwick
