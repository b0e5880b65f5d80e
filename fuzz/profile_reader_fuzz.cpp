// Fuzz target of the version file reader: any bytes as "Version.txt". The
// reader gives a value of at most 499 characters or the default, whatever
// the file holds.
#include <unistd.h>

#include <cstdlib>

#include "common/SystemFunctions.h"
#include "fuzz/FuzzWorkspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestwick;
    const fuzz::Workspace& work = fuzz::Work();
    const std::string path = work.WriteFile("Version.txt", data, size);
    const std::string value = GetPrivateProfileString("Velmora_1", "PBuild", "", 499, path);
    std::size_t characters = 0;
    for (const char c : value) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters > 499) std::abort();
    ::unlink(path.c_str());
    return 0;
}
