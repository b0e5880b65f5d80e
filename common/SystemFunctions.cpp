#include "common/SystemFunctions.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string_view>

#include "base/Text.h"

namespace kestwick {

namespace {

namespace fs = std::filesystem;

// The separator written into folders built from fixed texts: that of the
// given path, so a Windows-style path gets back-slashes.
char SeparatorStyleOf(std::string_view path) {
    const std::size_t first = path.find_first_of("/\\");
    return first == std::string_view::npos ? '/' : path[first];
}

std::string WithSeparator(std::string_view relative, char separator) {
    std::string text(relative);
    for (char& c : text) {
        if (c == '/') c = separator;
    }
    return text;
}

// Its address tells which loaded file holds this code. It has internal
// linkage, so its address is never that of a program's stub for it.
void Anchor() {}

}  // namespace

std::string ComponentFile() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&Anchor), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return {};
    }
    // The program itself has no name in its link map and dladdr then reports
    // argv[0], which may be relative to a folder since left.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        std::error_code failed;
        const fs::path program = fs::read_symlink("/proc/self/exe", failed);
        if (!failed) return program.string();
    }
    if (info.dli_fname == nullptr) return {};
    std::error_code failed;
    const fs::path absolute = fs::absolute(info.dli_fname, failed);
    return failed ? std::string(info.dli_fname) : absolute.string();
}

std::string ComponentFolder() { return fs::path(ComponentFile()).parent_path().string(); }

std::string ComponentName() { return ComponentNameFor(ComponentFile()); }

// "libkestwick.so" and "libkestwick.so.1" give "kestwick", a program
// "kestwick-demo" gives itself: the name under which the component is known.
std::string ComponentNameFor(const std::string& componentFile) {
    const std::string file = fs::path(componentFile).filename().string();
    const std::size_t so = file.find(".so");
    const bool sharedLibrary = so != std::string::npos && (so + 3 == file.size() || file[so + 3] == '.');
    if (!sharedLibrary) return fs::path(file).stem().string();
    std::string name = file.substr(0, so);
    if (name.starts_with("lib") && name.size() > 3) name.erase(0, 3);
    return name;
}

std::string GetVersionFolder() { return VersionFolderFor(ComponentFolder()); }

// The rules compare the folder in lower case with both kinds of separator
// treated alike, but return its own letter case: a lower-cased folder does
// not exist on a case-sensitive file system.
std::string VersionFolderFor(const std::string& componentFolder) {
    std::string p = text::ToLowerAscii(componentFolder);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    if (p.find("src") == std::string::npos) return componentFolder;

    const char separator = SeparatorStyleOf(componentFolder);
    const std::string releaseBin = WithSeparator("velmora_build/dorvel/release/bin", separator);
    constexpr std::string_view sourceTree = "velmora_dorvel/classic/src";
    if (p.size() >= 2 && p[1] == ':' && p.compare(2, sourceTree.size() + 2, "/" + std::string(sourceTree) + "/") == 0) {
        return componentFolder.substr(0, 1) + ":" + separator + releaseBin;
    }
    if (p.find(sourceTree) != std::string::npos) return std::string("x:") + separator + releaseBin;
    const std::size_t devTree = p.find("devclasic/src");
    if (devTree != std::string::npos) return componentFolder.substr(0, devTree) + releaseBin;
    return componentFolder;
}

}  // namespace kestwick
