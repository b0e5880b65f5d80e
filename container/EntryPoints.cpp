/*
 * Exposes the container to a host through functions with C linkage. Registering and unregistering
 * write and remove one small text file that names the class and this library; creating needs no
 * such file, only the matching class name. These three turn every exception into false, so none
 * crosses the C boundary.
 */
#include <kestwick/container/EntryPoints.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include <kestwick/host/HostFactory.h>
#include "base/Files.h"
#include "common/SystemFunctions.h"
#include "container/RPCContainer.h"

namespace {

// Class names compare without regard to case, as the host's class
// registry does.
bool SameClassName(std::string_view a, std::string_view b) {
    // Taking the characters as unsigned char keeps std::tolower defined for bytes above 127. Names
    // of different length are unequal.
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::filesystem::path RegistrationFile(const char* folder) {
    return std::filesystem::path(folder) / (std::string(kKestwickContainerClass) + ".class");
}

}  // namespace

extern "C" {

int32_t KestwickInterfaceVersion() { return kKestwickInterfaceVersion; }

bool KestwickCreateObject(const char* className, std::shared_ptr<kestwick::host::HostObject>* object) {
    if (!object) return false;
    // Emptied before the name is checked, so after false the caller holds null and not an earlier
    // object.
    object->reset();
    if (!className || !SameClassName(className, kKestwickContainerClass)) return false;
    try {
        *object = std::make_shared<kestwick::RPCContainer>();
        return true;
    } catch (...) {
        return false;
    }
}

bool KestwickRegisterServer(const char* registrationFolder) {
    if (!registrationFolder) return false;
    try {
        // Written beside its name and renamed over it: a link placed at the
        // name is replaced, not written through.
        kestwick::files::ReplaceFile(
            RegistrationFile(registrationFolder).string(),
            "class=" + std::string(kKestwickContainerClass) + "\n" + "library=" + kestwick::ComponentFile() + "\n");
        return true;
    } catch (...) {
        return false;
    }
}

bool KestwickUnregisterServer(const char* registrationFolder) {
    if (!registrationFolder) return false;
    try {
        std::error_code error;
        std::filesystem::remove(RegistrationFile(registrationFolder), error);
        // A file that does not exist sets no error, so unregistering twice also gives true.
        return !error;
    } catch (...) {
        return false;
    }
}

void KestwickInstallHostFactory(const std::shared_ptr<kestwick::host::HostFactory>* factory) {
    // A null argument installs an empty factory pointer.
    kestwick::host::InstallHostFactory(factory ? *factory : nullptr);
}
}
