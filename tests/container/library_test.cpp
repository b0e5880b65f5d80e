/*
 * Drives the container library from outside, as a host would: it is registered in a folder of
 * class files, objects are created by class name, and results, trace lines and refusals are
 * checked. OnHostThread runs a test body on a fresh thread with a new simulated host and registers
 * the library first, so the body can create objects at once. The fixture makes the folder before a
 * test and removes it afterwards, so no registration reaches the next one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <kestwick/host/ContainerObj.h>
#include "sim/host/FreshThread.h"
#include "sim/host/SimHost.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Loads libkestwick.so by class name through its registration, as a host does.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        // The variable belongs to the process, not to the test: left set, it would change the
        // version line that later tests read.
        unsetenv("KESTWICK_TESSEL_PRODUCT_VERSION");
    }

    template <class Work>
    void OnHostThread(Work&& work) {
        sim::RunOnFreshThread([&] {
            sim::SimHost host({.clock = sim::EventLoop::Clock::Virtual, .registrationFolder = folder_.string()});
            host.Loader().RegisterServer(KESTWICK_LIBRARY);
            work(host);
        });
    }

    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests of one process share the path one after the other.
    const std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("kestwick_registry_" + std::to_string(::getpid()));
};

TEST_F(LibraryTest, CreatesInitsAndFreesAContainerByClassName) {
    OnHostThread([&](sim::SimHost& host) {
        EXPECT_TRUE(std::filesystem::exists(folder_ / "Kestwick.RPCContainer.class"));
        auto container = host.CreateContainer({.containerId = "C7", .nodeId = "N7", .magazineNo = 7, .placeCount = 20});
        auto rpc = host.CreateObject("Kestwick.RPCContainer");
        ASSERT_TRUE(rpc);
        EXPECT_EQ(rpc->ContainerObj_Init(container, host.NewConfiguration()), 0);
        EXPECT_EQ(rpc->ContainerObj_DataFormat(), "krn510a");
        EXPECT_THAT(container->States(), ElementsAre(0, 2));
        rpc->ContainerObj_Free();
        // The test lets go of the object before the trace is compared, so the exact match also
        // shows that this adds no line to module 4400.
        rpc.reset();
        EXPECT_THAT(
            host.Trace().Lines(4400),
            ElementsAre("RPCContainer: Init Instanz: (1) <- NodeId (N7), ContainerId (C7)", "RPCContainer: free"));
        EXPECT_TRUE(host.Trace().Errors().empty());
    });
}

TEST_F(LibraryTest, VersionLineNamesTheLibraryAndTheBaseLibraryVersions) {
    OnHostThread([&](sim::SimHost& host) {
        auto rpc = host.CreateObject("Kestwick.RPCContainer");
        const auto lines = host.Trace().Lines(9999);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], StartsWith("Dorvel 12.05 [12.05.3.4711] (kestwick) [Start: "));
    });
}

TEST_F(LibraryTest, ExternVersionIsTheFirstFiveCharactersOfTheProductVersion) {
    // "12345678" is cut to "12345", while "7.1" is shorter than five characters and stays whole,
    // without padding.
    const std::pair<const char*, const char*> cases[] = {{"12345678", "Dorvel 12345 ["}, {"7.1", "Dorvel 7.1 ["}};
    for (const auto& [productVersion, lineStart] : cases) {
        // A lambda takes no structured binding before C++20's last fix.
        const char* product = productVersion;
        const char* start = lineStart;
        // Set before the thread starts, so the new host's first object already finds it; the 1
        // overwrites the value of the case before.
        setenv("KESTWICK_TESSEL_PRODUCT_VERSION", product, 1);
        OnHostThread([&](sim::SimHost& host) {
            auto rpc = host.CreateObject("Kestwick.RPCContainer");
            ASSERT_EQ(host.Trace().Lines(9999).size(), 1u);
            EXPECT_THAT(host.Trace().Lines(9999)[0], StartsWith(start)) << product;
        });
    }
}

// The failure a call throws, as "number: description".
template <class Call>
std::string FailureOf(Call&& call) {
    // Only Error is turned into text; another exception passes through and fails the test.
    try {
        call();
    } catch (const Error& error) {
        return std::to_string(error.number) + ": " + error.description;
    }
    return "no failure";
}

TEST_F(LibraryTest, ClassNamesCompareWithoutLetterCase) {
    OnHostThread([&](sim::SimHost& host) {
        for (const char* name : {"kestwick.rpccontainer", "KESTWICK.RPCCONTAINER"}) {
            EXPECT_TRUE(host.CreateObject(name)) << name;
        }
    });
}

TEST_F(LibraryTest, UnknownClassesAndRemovedRegistrationsAreRefused) {
    OnHostThread([&](sim::SimHost& host) {
        // A class registered to the library that the library does not make:
        // the library itself refuses it.
        std::ofstream(folder_ / "Kestwick.Other.class") << "class=Kestwick.Other\nlibrary=" << KESTWICK_LIBRARY << "\n";
        EXPECT_EQ(FailureOf([&] { host.CreateObject("Kestwick.Other"); }),
                  "429: Objekterstellung nicht möglich: Kestwick.Other");
        // Both refusals carry the number 429 and differ in their text: above, the class had a
        // registration and the library declined it, while from here on no registration is found.
        host.Loader().UnregisterServer(KESTWICK_LIBRARY);
        EXPECT_FALSE(std::filesystem::exists(folder_ / "Kestwick.RPCContainer.class"));
        EXPECT_EQ(FailureOf([&] { host.CreateObject("Kestwick.RPCContainer"); }),
                  "429: Klasse nicht registriert: Kestwick.RPCContainer");
    });
}

}  // namespace
}  // namespace kestwick::test
