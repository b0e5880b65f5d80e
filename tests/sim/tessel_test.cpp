/*
 * Loads the library at run time, looks up its version functions by name and checks that
 * environment variables override the built-in texts.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

using VersionFunction = const char* (*)();

// The library as the component finds it: by file and function name.
VersionFunction Lookup(const char* name) {
    // The handle is never closed, which keeps the returned function pointer valid.
    void* library = dlopen(KESTWICK_TESSEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return library ? reinterpret_cast<VersionFunction>(dlsym(library, name)) : nullptr;
}

struct TesselCase {
    const char* function;
    const char* variable;
    const char* fallback;
};

class Tessel : public ::testing::TestWithParam<TesselCase> {
protected:
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests. This also runs after a failed ASSERT.
    void TearDown() override { unsetenv(GetParam().variable); }
};

TEST_P(Tessel, GivesItsVersionUnlessTheEnvironmentSetsOne) {
    const auto version = Lookup(GetParam().function);
    ASSERT_NE(version, nullptr);
    unsetenv(GetParam().variable);
    EXPECT_STREQ(version(), GetParam().fallback);

    setenv(GetParam().variable, "99.1", 1);
    // Held across the change to "7": a single buffer reused by each call would make this read "7"
    // too.
    const char* first = version();
    setenv(GetParam().variable, "7", 1);
    EXPECT_STREQ(version(), "7") << "read at every call";
    EXPECT_STREQ(first, "99.1") << "earlier texts stay valid";
}

INSTANTIATE_TEST_SUITE_P(
    Tessel, Tessel,
    ::testing::Values(TesselCase{"GetDorvelProductVersion", "KESTWICK_TESSEL_PRODUCT_VERSION", "12.05.3"},
                      TesselCase{"GetDorvelBuildVersion", "KESTWICK_TESSEL_BUILD_VERSION", "12.05.3.4711"}),
    [](const auto& testCase) { return std::string(testCase.param.function); });

}  // namespace
