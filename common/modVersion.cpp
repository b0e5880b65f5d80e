#include "common/modVersion.h"

#include <dlfcn.h>

#include <ctime>
#include <memory>

#include <kestwick/base/Error.h>
#include "base/Text.h"
#include "common/ProfileReader.h"
#include "common/SystemFunctions.h"
#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick {

namespace {

constexpr int32_t kEntryPointNotFound = 453;
constexpr const char* kBaseLibrary = "libTessel.so";
constexpr std::size_t kProjectBuildChars = 499;

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

// Calls one of the base library's text functions. The library is looked for
// beside the component only, never along the loader's search path, and is
// let go again once the text is copied.
std::string BaseLibraryText(const std::string& componentFolder, const char* function) {
    const std::string path = componentFolder + "/" + kBaseLibrary;
    const std::unique_ptr<void, LibraryCloser> library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) ThrowError(err::kFileNotFound, std::string("Datei '") + kBaseLibrary + "' nicht gefunden");
    using TextFunction = const char* (*)();
    const auto call = reinterpret_cast<TextFunction>(dlsym(library.get(), function));
    if (call == nullptr) {
        ThrowError(kEntryPointNotFound,
                   std::string("DLL-Einsprungpunkt '") + function + "' in '" + kBaseLibrary + "' nicht gefunden");
    }
    const char* text = call();
    return text != nullptr ? std::string(text) : std::string();
}

struct StartTime {
    std::string text;  // dd.mm.yyyy hh:mm:ss, local time
    int year;
};

StartTime Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) ThrowError(err::kInternal);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return {std::string(text, length), local.tm_year + 1900};
}

// The reader gives a quoted value with the blanks inside the quotes, and a
// value cut at its limit may end in a blank; the line shows neither.
std::string ProjectBuild(const std::string& componentFolder) {
    const std::string value = GetPrivateProfileString("Velmora_1", "PBuild", "", kProjectBuildChars,
                                                      VersionFolderFor(componentFolder) + "/Version.txt");
    const std::size_t begin = value.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return value.substr(begin, value.find_last_not_of(' ') - begin + 1);
}

}  // namespace

std::string GetExternVersion() { return GetExternVersion(ComponentFolder()); }
std::string GetInternVersion() { return GetInternVersion(ComponentFolder()); }

std::string getVersionForLog(const std::string& product, const std::string& fileName, const std::string& suffix) {
    return getVersionForLog(product, fileName, suffix, ComponentFolder());
}

std::string GetExternVersion(const std::string& componentFolder) {
    try {
        return text::Utf8Left(BaseLibraryText(componentFolder, "GetDorvelProductVersion"), 5);
    } catch (...) {
        // The caller learns of the failure from the empty text.
        (void)ReportCurrentFailure(trace::kModVersion, 1, "modVersion.GetExternVersion: ");
        return std::string();
    }
}

std::string GetInternVersion(const std::string& componentFolder) {
    try {
        return BaseLibraryText(componentFolder, "GetDorvelBuildVersion");
    } catch (...) {
        // The caller learns of the failure from the empty text.
        (void)ReportCurrentFailure(trace::kModVersion, 2, "modVersion.GetInternVersion: ");
        return std::string();
    }
}

std::string getVersionForLog(const std::string& product, const std::string& fileName, const std::string& suffix,
                             const std::string& componentFolder) {
    try {
        const StartTime start = Now();
        std::string line = product + " [" + GetInternVersion(componentFolder) + "]" + " (" + fileName + ")" +
                           " [Start: " + start.text + "]" + "  " + "Copyright © 1994-" + std::to_string(start.year) +
                           " Dorvel. Alle Rechte vorbehalten.";
        const std::string build = ProjectBuild(componentFolder);
        if (!build.empty()) line += "   ProjectBuild = <" + build + ">";
        return line + " " + suffix;
    } catch (...) {
        // The line itself says ERROR.
        (void)ReportCurrentFailure(trace::kModVersion, 3, "modVersion.getVersionForLog: ");
        return "ERROR " + fileName + " " + suffix;
    }
}

}  // namespace kestwick
