/*
 * Creates host objects from component libraries that are found through registration files and
 * loaded at run time. Create checks the class name, LibraryOf reads the library path from the
 * registration, Load opens the library or takes it from libraries_, and the library's own entry
 * point makes the object. RegisterServer and UnregisterServer go through the same Load, so the
 * interface version is checked for them too. Failures leave through ThrowError, with the message
 * in German.
 */
#include "sim/host/ComponentLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

#include <kestwick/base/Error.h>
#include <kestwick/container/EntryPoints.h>
#include "base/Text.h"

namespace kestwick::sim {

// The entry points of one loaded library; decltype only names their types,
// so nothing here links against a component.
struct ComponentLoader::Library {
    decltype(&KestwickInterfaceVersion) interfaceVersion = nullptr;
    decltype(&KestwickCreateObject) createObject = nullptr;
    decltype(&KestwickInstallHostFactory) installHostFactory = nullptr;
    decltype(&KestwickRegisterServer) registerServer = nullptr;
    decltype(&KestwickUnregisterServer) unregisterServer = nullptr;
};

namespace {

// The name becomes part of a file name, so a '/' must not pass: it would lead out of the
// registration folder. The lambda takes unsigned char because std::isalnum is undefined for
// negative values.
bool IsClassName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Class names are compared without regard to case, as a host's class
// registry does; the file of the exact name wins.
std::filesystem::path RegistrationFile(const std::string& folder, const std::string& className) {
    const std::string name = className + ".class";
    std::filesystem::path exact = std::filesystem::path(folder) / name;
    std::error_code error;
    if (std::filesystem::exists(exact, error)) return exact;
    // With the error code a folder that cannot be opened gives an empty loop instead of an
    // exception; the exact path is then returned and LibraryOf fails to open it. If several files
    // differ only in case, the directory's unspecified order decides.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (text::EqualsIgnoringCase(entry.path().filename().string(), name)) return entry.path();
    }
    return exact;
}

// Function is deduced from the field passed in, so the symbol is cast to the type that the field
// was declared with. The cast checks nothing: the library must really export that signature.
template <class Function>
void Resolve(void* handle, const std::string& path, const char* name, Function& function) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        ThrowError(ComponentLoader::kEntryPointMissing,
                   std::string("Einsprungpunkt ") + name + " nicht gefunden in " + path);
    }
    function = reinterpret_cast<Function>(symbol);
}

}  // namespace

ComponentLoader::ComponentLoader(std::string registrationFolder, std::shared_ptr<host::HostFactory> factory)
    : folder_(std::move(registrationFolder)), factory_(std::move(factory)) {}

std::shared_ptr<host::ContainerObj> ComponentLoader::Create(const std::string& className) {
    if (!IsClassName(className)) ThrowError(err::kInvalidArgument, "Ungültiger Klassenname: " + className);
    Library& library = Load(LibraryOf(className));
    // Repeated for each creation, since the factory is installed for the calling thread and the
    // library may have been loaded on another one. It must come before createObject, so that the
    // factory is in place while the object is made.
    library.installHostFactory(&factory_);
    std::shared_ptr<host::HostObject> object;
    // A false result and a true result without an object are both treated as a refusal.
    if (!library.createObject(className.c_str(), &object) || !object) {
        ThrowError(kClassNotRegistered, "Objekterstellung nicht möglich: " + className);
    }
    auto container = std::dynamic_pointer_cast<host::ContainerObj>(object);
    if (!container) ThrowError(err::kTypeMismatch);
    return container;
}

void ComponentLoader::RegisterServer(const std::string& libraryPath) {
    if (!Load(libraryPath).registerServer(folder_.c_str())) {
        ThrowError(err::kPathFileAccess, "Registrierung in " + folder_ + " fehlgeschlagen");
    }
}

void ComponentLoader::UnregisterServer(const std::string& libraryPath) {
    if (!Load(libraryPath).unregisterServer(folder_.c_str())) {
        ThrowError(err::kPathFileAccess, "Registrierung in " + folder_ + " nicht entfernt");
    }
}

void ComponentLoader::UninstallFactory() {
    // The entry point takes the address of a shared_ptr, so the factory is removed by passing an
    // empty one, not a null address. The libraries stay in libraries_, and a later Create installs
    // the factory again.
    const std::shared_ptr<host::HostFactory> none;
    for (const auto& [path, library] : libraries_) library->installHostFactory(&none);
}

ComponentLoader::Library& ComponentLoader::Load(const std::string& path) {
    // The path text is the key: a second request for the same text skips dlopen and the version
    // check, while another spelling of the path gets an entry of its own.
    if (auto it = libraries_.find(path); it != libraries_.end()) return *it->second;
    // A relative path would be searched for along the library path.
    if (path.empty() || path.front() != '/') {
        ThrowError(kLibraryNotLoaded, "Bibliothekspfad ist nicht absolut: " + path);
    }
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries loaded
    // later, which export the same entry point names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) ThrowError(kLibraryNotLoaded, "Bibliothek nicht ladbar: " + std::string(dlerror()));
    // The handle is never closed: objects and thread data of the library may outlive the loader.
    auto library = std::make_shared<Library>();
    // A library of another interface version would be handed objects of a
    // different layout: refuse it before anything is created or installed.
    Resolve(handle, path, "KestwickInterfaceVersion", library->interfaceVersion);
    if (const int32_t version = library->interfaceVersion(); version != kKestwickInterfaceVersion) {
        ThrowError(kInterfaceMismatch, "Schnittstellenversion " + std::to_string(version) + " von " + path +
                                           " passt nicht zur Version " + std::to_string(kKestwickInterfaceVersion) +
                                           " des Hosts");
    }
    Resolve(handle, path, "KestwickCreateObject", library->createObject);
    Resolve(handle, path, "KestwickInstallHostFactory", library->installHostFactory);
    Resolve(handle, path, "KestwickRegisterServer", library->registerServer);
    Resolve(handle, path, "KestwickUnregisterServer", library->unregisterServer);
    // Reached only when the five entry points were found and the version fits, so a library in the
    // map is complete. After a failure nothing is stored, and the next call tries again from
    // dlopen.
    return *libraries_.emplace(path, std::move(library)).first->second;
}

std::string ComponentLoader::LibraryOf(const std::string& className) const {
    if (folder_.empty()) ThrowError(kClassNotRegistered, "Kein Registrierungsordner für " + className);
    const auto file = RegistrationFile(folder_, className);
    std::ifstream in(file);
    if (!in) ThrowError(kClassNotRegistered, "Klasse nicht registriert: " + className);
    constexpr std::string_view key = "library=";
    for (std::string line; std::getline(in, line);) {
        // getline leaves the '\r' of a CRLF line in place; it would otherwise become the last
        // character of the library path.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first matching line wins. An empty value is returned as it is, and Load then refuses
        // it as not absolute.
        if (line.starts_with(key)) return line.substr(key.size());
    }
    ThrowError(kClassNotRegistered, "Registrierung ohne Bibliothek: " + file.string());
}

}  // namespace kestwick::sim
