// The registration file: written beside its name and renamed over it, so
// that a link placed at the name is replaced and its target kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/container/EntryPoints.h>
#include "sim/host/ComponentLoader.h"
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"
#include "tests/support/ToolDataFiles.h"

namespace kestwick::test {
namespace {

namespace fs = std::filesystem;

// Runs the library's own registration into the folder, as a host does;
// false when it fails.
bool Register(const std::string& folder) {
    sim::ComponentLoader loader(folder, std::make_shared<sim::SimFactory>());
    try {
        loader.RegisterServer(KESTWICK_LIBRARY);
        return true;
    } catch (const Error&) {
        return false;
    }
}

enum class AtTheName { SymbolicLink, HardLink };

class RegistrationOverALink : public ::testing::TestWithParam<AtTheName> {};

TEST_P(RegistrationOverALink, ReplacesTheLinkAndLeavesItsTargetAlone) {
    const sim::TempFolder folder;
    const std::string target = folder.Write("target.txt", "keep me");
    const std::string name = folder.File(std::string(kKestwickContainerClass).append(".class"));
    if (GetParam() == AtTheName::SymbolicLink) {
        fs::create_symlink(target, name);
    } else {
        fs::create_hard_link(target, name);
    }
    ASSERT_TRUE(Register(folder.Path()));
    EXPECT_EQ(ReadBytes(target), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    EXPECT_TRUE(ReadBytes(name).starts_with("class=Kestwick.RPCContainer\nlibrary=")) << ReadBytes(name);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Links, RegistrationOverALink, ::testing::Values(AtTheName::SymbolicLink, AtTheName::HardLink));

TEST(Registration, FolderThatCannotTakeTheFileFails) {
    const sim::TempFolder folder;
    EXPECT_FALSE(Register(folder.File("missing")));
    fs::create_directory(folder.File(std::string(kKestwickContainerClass).append(".class")));
    EXPECT_FALSE(Register(folder.Path()));
}

}  // namespace
}  // namespace kestwick::test
