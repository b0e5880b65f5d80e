// A stand-in component library for the loader's tests: it exports the
// library's entry points and two classes. Its container writes one trace
// line through the host factory installed in this library, which shows
// that the loader installed it for the calling thread. Built a second time
// with another FAKE_INTERFACE_VERSION, every entry point but the version
// aborts: the loader must refuse that library before it calls any.
#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <kestwick/container/EntryPoints.h>
#include <kestwick/host/Container.h>
#include <kestwick/host/ContainerObj.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/host/TraceService.h>

namespace {

using namespace kestwick;

class FakeContainer : public host::ContainerObj {
public:
    int32_t ContainerObj_Init(const std::shared_ptr<host::Container>& container,
                              const std::shared_ptr<host::ContainerConfiguration>&) override {
        host::CurrentHostFactory().CreateTraceService()->Write(1, "Init " + container->ContainerId());
        return 0;
    }
    void ContainerObj_Free() override {}
    void ContainerObj_Notify(int32_t, const host::HostObjectPtr&) override {}
    std::string ContainerObj_DataFormat() const override { return "fake"; }
};

class NotAContainer : public host::HostObject {};

constexpr const char* Classes[] = {"Kestwick.FakeContainer", "Kestwick.NotAContainer"};

std::string OwnPath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&OwnPath), &info);
    return info.dli_fname;
}

std::string RegistrationFile(const char* folder, const char* className) {
    return std::string(folder) + "/" + className + ".class";
}

#ifndef FAKE_INTERFACE_VERSION
#define FAKE_INTERFACE_VERSION kKestwickInterfaceVersion
#endif
constexpr bool kForeignInterface = FAKE_INTERFACE_VERSION != kKestwickInterfaceVersion;

}  // namespace

extern "C" {

int32_t KestwickInterfaceVersion() { return FAKE_INTERFACE_VERSION; }

bool KestwickCreateObject(const char* className, std::shared_ptr<host::HostObject>* object) {
    if (kForeignInterface) std::abort();
    if (strcasecmp(className, Classes[0]) == 0) {
        *object = std::make_shared<FakeContainer>();
    } else if (strcasecmp(className, Classes[1]) == 0) {
        *object = std::make_shared<NotAContainer>();
    } else {
        object->reset();
    }
    return *object != nullptr;
}

bool KestwickRegisterServer(const char* registrationFolder) {
    if (kForeignInterface) std::abort();
    for (const char* className : Classes) {
        std::ofstream out(RegistrationFile(registrationFolder, className));
        out << "library=" << OwnPath() << '\n';
        if (!out) return false;
    }
    return true;
}

bool KestwickUnregisterServer(const char* registrationFolder) {
    if (kForeignInterface) std::abort();
    bool removed = true;
    for (const char* className : Classes) {
        removed = std::remove(RegistrationFile(registrationFolder, className).c_str()) == 0 && removed;
    }
    return removed;
}

void KestwickInstallHostFactory(const std::shared_ptr<host::HostFactory>* factory) {
    if (kForeignInterface) std::abort();
    host::InstallHostFactory(*factory);
}
}
