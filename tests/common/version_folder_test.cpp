/*
 * Checks how a development folder is turned into the release folder and how running code finds the
 * file it is linked into. The table tests work on text alone and need no such folders on disk. The
 * last two tests compare against real files: this test program, and a library copied to a new name
 * and loaded.
 */
#include "common/SystemFunctions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "sim/support/TempFolder.h"

namespace kestwick {
namespace {

// Matching ignores case, while the part kept keeps its spelling. For "devclasic" everything in
// front stays: "C:\Work\devclasic\src\x" becomes "C:\Work\" plus the release path, and "x" is
// dropped. The separator of the result follows that of the input.
TEST(VersionFolderFor, MapsDevelopmentTreesToTheReleaseFolder) {
    const struct {
        const char* folder;
        const char* expected;
    } cases[] = {
        // Windows-style folders.
        {R"(D:\Velmora_Dorvel\Classic\Src\Bin)", R"(D:\velmora_build\dorvel\release\bin)"},
        {R"(d:\velmora_dorvel\classic\src\)", R"(d:\velmora_build\dorvel\release\bin)"},
        {R"(D:\Velmora_Dorvel\Classic\Src)", R"(x:\velmora_build\dorvel\release\bin)"},  // no "\" after src
        {R"(E:\Projects\Velmora_Dorvel\Classic\Src\Bin)", R"(x:\velmora_build\dorvel\release\bin)"},
        {R"(C:\Work\devclasic\src\x)", R"(C:\Work\velmora_build\dorvel\release\bin)"},
        {R"(C:\Work\DevClasic\Src\Kestwick\Bin)", R"(C:\Work\velmora_build\dorvel\release\bin)"},
        {R"(C:\Program Files\Dorvel\Bin)", R"(C:\Program Files\Dorvel\Bin)"},
        {R"(C:\Src\Bin)", R"(C:\Src\Bin)"},  // "src" alone changes nothing
        // Linux folders.
        {"/opt/Dorvel/lib", "/opt/Dorvel/lib"},
        {"/usr/src/kestwick/bin", "/usr/src/kestwick/bin"},
        {"/home/dev/devclasic/src/build/bin", "/home/dev/velmora_build/dorvel/release/bin"},
        {"/home/Dev/DevClasic/Src", "/home/Dev/velmora_build/dorvel/release/bin"},
        {"/home/dev/velmora_dorvel/classic/src/bin", "x:/velmora_build/dorvel/release/bin"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(VersionFolderFor(c.folder), c.expected);
    }
}

// "lib" is dropped just from names of shared libraries, so "library" stays whole. "lib.so" stays
// "lib", since nothing would be left otherwise. A version behind ".so" goes with the extension.
TEST(ComponentNameFor, DropsFolderExtensionAndTheLibraryPrefix) {
    const struct {
        const char* file;
        const char* expected;
    } cases[] = {
        {"/opt/kestwick/lib/libkestwick.so", "kestwick"},
        {"/opt/kestwick/lib/libkestwick.so.1.0", "kestwick"},
        {"/opt/kestwick/bin/kestwick-demo", "kestwick-demo"},
        {"/opt/kestwick/bin/library", "library"},
        {"/x/Kestwick.dll", "Kestwick"},
        {"/x/lib.so", "lib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ComponentNameFor(c.file), c.expected);
    }
}

TEST(ComponentFile, IsTheProgramThisCodeIsLinkedInto) {
    const std::filesystem::path file = ComponentFile();
    EXPECT_TRUE(file.is_absolute()) << file;
    // Compares the files themselves, not their paths, because "/proc/self/exe" is a link to the
    // program.
    EXPECT_TRUE(std::filesystem::equivalent(file, "/proc/self/exe")) << file;
    EXPECT_EQ(ComponentFolder(), file.parent_path().string());
    // The name of the test program as built; renaming that target breaks this line.
    EXPECT_EQ(ComponentName(), "common_tests");
    EXPECT_EQ(GetVersionFolder(), VersionFolderFor(ComponentFolder()));
}

TEST(ComponentFile, InsideASharedLibraryIsThatLibrary) {
    const sim::TempFolder folder;
    const std::string library = folder.Path() + "/libkestwick.so";
    // The copy's name decides the expected result: "libkestwick.so" has to come out as "kestwick".
    std::filesystem::copy_file(KESTWICK_COMPONENT_PROBE, library);
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and not
    // in the middle of a probe call.
    void* const handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Probe = const char* (*)();
    const auto file = reinterpret_cast<Probe>(dlsym(handle, "ProbeComponentFile"));
    const auto name = reinterpret_cast<Probe>(dlsym(handle, "ProbeComponentName"));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(name, nullptr);
    // Both probes are called and their texts copied before dlclose, after which code and data of
    // the library may be unmapped.
    EXPECT_EQ(std::string(file()), library);
    EXPECT_EQ(std::string(name()), "kestwick");
    dlclose(handle);
}

}  // namespace
}  // namespace kestwick
