/*
 * Keeps one host object factory per thread; asking on a thread with none installed, or with null
 * installed, throws Error 91.
 */
#include <kestwick/host/HostFactory.h>

#include <kestwick/base/Error.h>

namespace kestwick::host {

namespace {
thread_local std::shared_ptr<HostFactory> installedFactory;
}

void InstallHostFactory(std::shared_ptr<HostFactory> factory) { installedFactory = std::move(factory); }

HostFactory& CurrentHostFactory() {
    if (!installedFactory) ThrowError(err::kMissingObject);
    return *installedFactory;
}

}  // namespace kestwick::host
