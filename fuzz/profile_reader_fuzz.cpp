// Fuzz target of the version file reader: any bytes as "Version.txt". The
// reader gives a value of at most 499 characters or the default, whatever
// the file holds.
#include <unistd.h>

#include <cstdlib>

#include "base/Text.h"
#include "common/SystemFunctions.h"
#include "fuzz/FuzzWorkspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestwick;
    const fuzz::Workspace& work = fuzz::Work();
    const std::string path = work.WriteFile("Version.txt", data, size);
    const std::string value = GetPrivateProfileString("Velmora_1", "PBuild", "", 499, path);
    if (text::Utf8Length(value) > 499) std::abort();
    ::unlink(path.c_str());
    return 0;
}
