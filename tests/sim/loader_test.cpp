/*
 * Exercises class creation through registration files: a folder holds a text file named after the
 * class, and its library= line leads to the shared library that makes the object. The fixture
 * gives a test its own folder, filled either by RegisterServer or by hand through Register, before
 * a SimHost or a bare ComponentLoader creates from it. Success is followed through to Init, whose
 * trace line has to arrive back in the host that created the object. Failures are told apart by
 * the number of the thrown Error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <kestwick/base/Error.h>
#include "sim/host/ComponentLoader.h"
#include "sim/host/FreshThread.h"
#include "sim/host/SimHost.h"
#include "sim/support/TempFolder.h"

namespace kestwick::sim {
namespace {

namespace fs = std::filesystem;

const std::string FakeComponent = KESTWICK_FAKE_COMPONENT;
const std::string ForeignComponent = KESTWICK_FOREIGN_COMPONENT;
const std::string TesselLibrary = KESTWICK_TESSEL_LIBRARY;

// A registration folder of its own for each test.
class Loader : public ::testing::Test {
protected:
    // Writes the content exactly as given, adding no line end. The temporary stream closes at the
    // end of the statement, so the file is complete before a host reads it.
    void Register(const std::string& className, const std::string& content) const {
        std::ofstream(folder / (className + ".class")) << content;
    }

    // Init of the created container writes "Init <id>" through the factory
    // the loader installed in the library.
    static void CreateAndInit(SimHost& host) {
        auto object = host.CreateObject("Kestwick.FakeContainer");
        EXPECT_EQ(object->ContainerObj_DataFormat(), "fake");
        auto container = host.CreateContainer({"M1", "N1"});
        EXPECT_EQ(object->ContainerObj_Init(container, host.NewConfiguration()), 0);
        EXPECT_EQ(host.Trace().Lines(1), std::vector<std::string>{"Init M1"});
    }

    // Has to stay above folder: members are initialised in declaration order, and folder takes its
    // path from this one.
    const TempFolder temp;
    const fs::path folder = temp.Path();
};

TEST_F(Loader, CreatesRegisteredClassesOnEveryThread) {
    SimHost host({.registrationFolder = folder.string()});
    host.Loader().RegisterServer(FakeComponent);
    EXPECT_TRUE(fs::exists(folder / "Kestwick.FakeContainer.class"));
    CreateAndInit(host);
    EXPECT_NE(host.CreateObject("KESTWICK.fakecontainer"), nullptr) << "class names ignore case";
    const std::string registration = folder.string();
    // The first host is still alive here, so two hosts on different threads use one registration
    // and one library within the same process.
    RunOnFreshThread([&registration] {
        SimHost other({.registrationFolder = registration});
        CreateAndInit(other);
    });
}

TEST_F(Loader, ReadsARegistrationWrittenOnWindows) {
    // A reader that splits at \n alone would keep the \r as part of the library path and fail to
    // load it.
    Register("Kestwick.FakeContainer", "[Kestwick]\r\nlibrary=" + FakeComponent + "\r\n");
    SimHost host({.registrationFolder = folder.string()});
    CreateAndInit(host);
}

TEST_F(Loader, UnregisteredClassIsGone) {
    ComponentLoader loader(folder.string(), nullptr);
    loader.RegisterServer(FakeComponent);
    loader.UnregisterServer(FakeComponent);
    EXPECT_FALSE(fs::exists(folder / "Kestwick.FakeContainer.class"));
    try {
        loader.Create("Kestwick.FakeContainer");
        // Reached if nothing was thrown. It records a failure without throwing, so the catch below
        // doesn't swallow it.
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.number, ComponentLoader::kClassNotRegistered);
    }
}

// One refused creation. The className names both the file to write and the class to ask for; a
// registration of nullopt means that no file is written at all.
struct FailureCase {
    const char* name;
    std::string className;
    std::optional<std::string> registration;
    int32_t number;
};

// Loader already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class LoaderFailure : public Loader, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoaderFailure, IsAClearError) {
    const auto& c = GetParam();
    if (c.registration) Register(c.className, *c.registration);
    SimHost host({.registrationFolder = folder.string()});
    try {
        host.CreateObject(c.className);
        ADD_FAILURE() << "created " << c.className;
    } catch (const Error& error) {
        EXPECT_EQ(error.number, c.number) << error.description;
        EXPECT_FALSE(error.description.empty());
    }
}

// Up to NotAContainer the cases get further step by step: finding the registration, loading the
// library, its entry points, its interface version, the class, the kind of object.
// RelativeLibraryPath gives a bare file name, which the dynamic linker would otherwise look for in
// its search path. The last two are refused for the name itself, with another number than a
// missing class; "../" would lead out of the folder.
INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderFailure,
    ::testing::Values(
        FailureCase{"NotRegistered", "Kestwick.Missing", std::nullopt, ComponentLoader::kClassNotRegistered},
        FailureCase{"NoLibraryLine", "Kestwick.FakeContainer", "path=" + FakeComponent + "\n",
                    ComponentLoader::kClassNotRegistered},
        FailureCase{"RelativeLibraryPath", "Kestwick.FakeContainer",
                    "library=" + fs::path(FakeComponent).filename().string(), ComponentLoader::kLibraryNotLoaded},
        FailureCase{"MissingLibrary", "Kestwick.FakeContainer", "library=/nonexistent/libkestwick.so",
                    ComponentLoader::kLibraryNotLoaded},
        FailureCase{"LibraryWithoutEntryPoints", "Kestwick.FakeContainer", "library=" + TesselLibrary,
                    ComponentLoader::kEntryPointMissing},
        FailureCase{"OtherInterfaceVersion", "Kestwick.FakeContainer", "library=" + ForeignComponent,
                    ComponentLoader::kInterfaceMismatch},
        FailureCase{"ClassTheLibraryRefuses", "Kestwick.Unknown", "library=" + FakeComponent,
                    ComponentLoader::kClassNotRegistered},
        FailureCase{"NotAContainer", "Kestwick.NotAContainer", "library=" + FakeComponent, err::kTypeMismatch},
        FailureCase{"ClassNameLeavingTheFolder", "../Kestwick.FakeContainer", std::nullopt, err::kInvalidArgument},
        FailureCase{"EmptyClassName", "", std::nullopt, err::kInvalidArgument}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(LoaderWithoutFolder, RefusesToLookAnywhere) {
    ComponentLoader loader("", nullptr);
    try {
        loader.Create("Kestwick.RPCContainer");
        ADD_FAILURE();
    } catch (const Error& error) {
        // The same number as for a class missing from an existing folder, so a caller can treat
        // both alike.
        EXPECT_EQ(error.number, ComponentLoader::kClassNotRegistered);
    }
}

}  // namespace
}  // namespace kestwick::sim
