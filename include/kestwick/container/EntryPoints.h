// The library's C entry points, through which a host loads the component:
// create an object by class name, register and unregister the class, and
// install the host's factory on the calling thread.
//
// Registration writes "<folder>/<class name>.class", a text file whose line
// "library=<path>" names this library; a host finds the library of a class
// there, loads it and calls KestwickCreateObject.
#pragma once

#include <memory>

namespace kestwick::host {
class HostObject;
class HostFactory;
}  // namespace kestwick::host

// The class name of the container.
inline constexpr const char* kKestwickContainerClass = "Kestwick.RPCContainer";

extern "C" {

// Creates an object of the named class into *object; false (and *object
// empty) for an unknown class name or a failed creation.
bool KestwickCreateObject(const char* className, std::shared_ptr<kestwick::host::HostObject>* object);

// Writes or removes the registration files of the library's classes in a
// folder; false when the file cannot be written or removed.
bool KestwickRegisterServer(const char* registrationFolder);
bool KestwickUnregisterServer(const char* registrationFolder);

// Installs the host's factory for the calling thread (see host/HostFactory.h).
void KestwickInstallHostFactory(const std::shared_ptr<kestwick::host::HostFactory>* factory);
}
