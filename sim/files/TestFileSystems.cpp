#include "sim/files/TestFileSystems.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace kestwick::sim {

int Refusal(FileSystem kind, files::Call call) {
    switch (call) {
    case files::Call::OpenUnnamed:
        return kind == FileSystem::WithoutUnnamedFiles || kind == FileSystem::Networked ? EOPNOTSUPP : 0;
    case files::Call::LinkOpenFile: return kind == FileSystem::WithoutLinkCapability ? ENOENT : 0;
    case files::Call::RenameNoReplace: return kind == FileSystem::Networked ? EINVAL : 0;
    default: return 0;
    }
}

FileSystem TestFileSystem() {
    const char* name = std::getenv("KESTWICK_TEST_FILES");
    return name != nullptr && std::string_view(name) == "networked" ? FileSystem::Networked : FileSystem::Local;
}

void FollowTestFileSystem() {
    static FileSystem kind = TestFileSystem();
    static const files::CallHooks hooks{
        [](files::Call call, void* context) { return Refusal(*static_cast<FileSystem*>(context), call); }, &kind};
    if (kind != FileSystem::Local) files::InstallCallHooks(&hooks);
}

}  // namespace kestwick::sim
