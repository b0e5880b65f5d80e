// The library's C entry points, through which a host loads the component:
// create an object by class name, register and unregister the class, and
// install the host's factory on the calling thread.
//
// Registration writes "<folder>/<class name>.class", a text file whose line
// "library=<path>" names this library; a host finds the library of a class
// there, loads it and calls KestwickCreateObject.
//
// The entry points pass C++ objects (std::shared_ptr of the host
// interfaces), so host and library must be built with the same compiler
// family, the same C++ standard library and C++20; a host checks
// KestwickInterfaceVersion before anything else. Objects a library created
// belong to the thread that created them (see host/ContainerObj.h).
#pragma once

#include <cstdint>
#include <memory>

#include <kestwick/base/Export.h>

namespace kestwick::host {
class HostObject;
class HostFactory;
}  // namespace kestwick::host

// The version of the binary interface between host and component: the C++
// classes of the public headers as the entry points pass them. It changes
// whenever their layout, their virtual functions or the entry points
// change; a host refuses a library whose version is not the one it was
// built with, before it creates anything there.
inline constexpr int32_t kKestwickInterfaceVersion = 1;

// The class name of the container.
inline constexpr const char* kKestwickContainerClass = "Kestwick.RPCContainer";

extern "C" {

// The library's kKestwickInterfaceVersion.
KESTWICK_API int32_t KestwickInterfaceVersion();

// Creates an object of the named class into *object; false (and *object
// empty) for an unknown class name or a failed creation.
KESTWICK_API bool KestwickCreateObject(const char* className, std::shared_ptr<kestwick::host::HostObject>* object);

// Writes or removes the registration files of the library's classes in a
// folder; false when the file cannot be written or removed.
KESTWICK_API bool KestwickRegisterServer(const char* registrationFolder);
KESTWICK_API bool KestwickUnregisterServer(const char* registrationFolder);

// Installs the host's factory for the calling thread (see host/HostFactory.h).
KESTWICK_API void KestwickInstallHostFactory(const std::shared_ptr<kestwick::host::HostFactory>* factory);
}
