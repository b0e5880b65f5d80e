// Loads component libraries the way the host does: finds a class's
// registration file "<folder>/<class name>.class" (names compared without
// regard to case), loads the library its
// line "library=<absolute path>" names, checks that its interface version
// is the one this host was built with, installs the host's factory there
// for the calling thread and creates the object through the library's C
// entry points, looked up by name. Loaded libraries stay loaded for the
// life of the process, since objects they made may live on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <kestwick/host/ContainerObj.h>
#include <kestwick/host/HostFactory.h>

namespace kestwick::sim {

class ComponentLoader {
public:
    // Error numbers of the loader's failures (kestwick::Error).
    static constexpr int32_t kClassNotRegistered = 429;  // no or a bad registration, or creation refused
    static constexpr int32_t kLibraryNotLoaded = 48;
    static constexpr int32_t kEntryPointMissing = 453;
    static constexpr int32_t kInterfaceMismatch = 430;  // the library's interface version is not the host's

    ComponentLoader(std::string registrationFolder, std::shared_ptr<host::HostFactory> factory);
    ComponentLoader(const ComponentLoader&) = delete;
    ComponentLoader& operator=(const ComponentLoader&) = delete;

    // Creates an object of a registered class that implements ContainerObj
    // (anything else throws Error 13). Class names are letters, digits,
    // '.', '_' and '-', not beginning with '.' (others throw Error 5).
    std::shared_ptr<host::ContainerObj> Create(const std::string& className);

    // Runs a library's own registration into, or removal from, the folder.
    void RegisterServer(const std::string& libraryPath);
    void UnregisterServer(const std::string& libraryPath);

    // Removes the factory from every library loaded so far, for the calling thread.
    void UninstallFactory();

private:
    struct Library;
    Library& Load(const std::string& path);
    std::string LibraryOf(const std::string& className) const;

    std::string folder_;
    std::shared_ptr<host::HostFactory> factory_;
    std::map<std::string, std::shared_ptr<Library>> libraries_;
};

}  // namespace kestwick::sim
