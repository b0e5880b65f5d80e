// Files written beside their name: the old file survives a failed write,
// links are replaced rather than written through, a new file never takes a
// name that is taken, no temporary file stays behind; and reads within
// their limits.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include <kestwick/base/Error.h>
#include "base/Files.h"
#include "sim/support/TempFolder.h"
#include "tests/support/FileCallFaults.h"

namespace kestwick {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same here. Links are followed.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t FilesIn(const std::string& folder) {
    // Counts the direct entries of any kind, links, fifos and subfolders included, so a temporary
    // file left behind shows as one too many.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, WriteFailureLeavesTheOldFileAndNoTemporaryFile) {
    const sim::TempFolder folder;
    const std::string path = folder.Write("out.txt", "old");
    // A child whose files may hold 4 bytes: the write of 10 fails there.
    const pid_t child = ::fork();
    // The size limit is set in a child because it holds for a whole process and would otherwise
    // hit the tests that follow.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
        // error, which ReplaceFile can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Both ways out use _exit, which runs no destructors: the child must not remove the folder
        // that the parent still looks into. Status 0 means that Error was thrown.
        try {
            files::ReplaceFile(path, "0123456789");
        } catch (const Error&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write must fail";
    EXPECT_EQ(Read(path), "old");
    // The one entry is out.txt; a temporary file of the failed write would make it two.
    EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(ReplaceFile, ReplacesALinkKeepsPermissionsAndRefusesOtherFiles) {
    const sim::TempFolder folder;
    const std::string target = folder.Write("target.txt", "target");
    const std::string link = folder.File("link.txt");
    fs::create_symlink(target, link);
    files::ReplaceFile(link, "new");
    EXPECT_EQ(Read(target), "target");
    EXPECT_EQ(Read(link), "new");
    // symlink_status looks at the name itself. A plain is_regular_file(link) would also be true
    // for a link to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));

    ::chmod(target.c_str(), 0640);
    // The mode 0640 set just before has to come through the replacement, although the content is
    // new.
    files::ReplaceFile(target, "again");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = folder.File("fifo-link");
    fs::create_symlink(fifo, linkToFifo);
    // A fifo is refused under its own name and through a link, and so is a folder. That sets the
    // link to a fifo apart from the link to a regular file replaced above.
    EXPECT_THROW(files::ReplaceFile(fifo, "x"), Error);
    EXPECT_THROW(files::ReplaceFile(linkToFifo, "x"), Error);
    EXPECT_THROW(files::ReplaceFile(folder.Path(), "x"), Error);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The four are target.txt, link.txt, fifo and fifo-link, so the refused calls left nothing of
    // their own.
    EXPECT_EQ(FilesIn(folder.Path()), 4u);

    // A link that leads nowhere is replaced like any other link.
    const std::string dangling = folder.File("dangling");
    fs::create_symlink(folder.File("nothing"), dangling);
    files::ReplaceFile(dangling, "y");
    EXPECT_EQ(Read(dangling), "y");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dangling)));
}

// What stands at the name before a new file is published there: the name
// is taken, and the file goes to the next free one beside it.
enum class AtTheName { SymbolicLink, HardLink, DanglingLink, File };

class PublishNew : public ::testing::TestWithParam<AtTheName> {};

TEST_P(PublishNew, NeverReplacesWhatStandsAtTheName) {
    const sim::TempFolder folder;
    const std::string target = folder.Write("target.txt", "keep me");
    const std::string name = folder.File("doc.xml");
    switch (GetParam()) {
    case AtTheName::SymbolicLink: fs::create_symlink(target, name); break;
    case AtTheName::HardLink: fs::create_hard_link(target, name); break;
    case AtTheName::DanglingLink: fs::create_symlink(folder.File("nowhere"), name); break;
    case AtTheName::File: folder.Write("doc.xml", "keep me"); break;
    }
    files::NewFile file(name);
    file.Write("new");
    // The number goes in front of the extension: with doc.xml taken, the file becomes doc.1.xml,
    // and PublishNew returns the path it really got.
    EXPECT_EQ(file.PublishNew(), folder.File("doc.1.xml"));
    // For the symbolic and the hard link, writing through the name would have changed this
    // content.
    EXPECT_EQ(Read(target), "keep me");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(folder.File("nowhere")));
    EXPECT_EQ(Read(folder.File("doc.1.xml")), "new");
    // Three entries in all cases: target.txt, whatever stands at doc.xml, and doc.1.xml. A
    // dangling link counts as an entry too.
    EXPECT_EQ(FilesIn(folder.Path()), 3u);
}

INSTANTIATE_TEST_SUITE_P(Names, PublishNew,
                         ::testing::Values(AtTheName::SymbolicLink, AtTheName::HardLink, AtTheName::DanglingLink,
                                           AtTheName::File));

// What Supersede finds at the name: all but a folder go as if deleted, and
// the new file has the permissions a new file gets.
enum class BeforeSupersede { FileOfOtherPermissions, Fifo, LinkToAFifo, LinkToAFile, Folder };

class Supersede : public ::testing::TestWithParam<BeforeSupersede> {};

TEST_P(Supersede, TakesTheNameFromAllButAFolder) {
    const sim::TempFolder folder;
    const std::string target = folder.Write("target.txt", "keep me");
    const std::string name = folder.File("out.wzd");
    // target.txt and whatever stands at out.wzd. Supersede takes over a name that exists, so the
    // count must be the same afterwards; the fifo behind a link makes it three.
    std::size_t filesBefore = 2;
    switch (GetParam()) {
    case BeforeSupersede::FileOfOtherPermissions:
        folder.Write("out.wzd", "old");
        ::chmod(name.c_str(), 0600);
        break;
    case BeforeSupersede::Fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); break;
    case BeforeSupersede::LinkToAFifo:
        ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
        fs::create_symlink(folder.File("fifo"), name);
        filesBefore = 3;
        break;
    case BeforeSupersede::LinkToAFile: fs::create_symlink(target, name); break;
    case BeforeSupersede::Folder: fs::create_directory(name); break;
    }
    {
        // The inner block destroys the NewFile before the folder is counted. In the Folder case it
        // was never published, and its destructor has to clear away what was written.
        files::NewFile file(name);
        file.Write("new");
        if (GetParam() == BeforeSupersede::Folder) {
            EXPECT_THROW(file.Supersede(), Error);
        } else {
            file.Supersede();
        }
    }
    if (GetParam() == BeforeSupersede::Folder) {
        EXPECT_TRUE(fs::is_directory(name));
    } else {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(Read(name), "new");
        // umask can be read only by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        // With a mask of 022 this expects 0644. The 0600 of the old file or fifo must not carry
        // over, unlike with ReplaceFile, which keeps the permissions.
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
    }
    EXPECT_EQ(Read(target), "keep me");
    EXPECT_EQ(FilesIn(folder.Path()), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(AtTheName, Supersede,
                         ::testing::Values(BeforeSupersede::FileOfOtherPermissions, BeforeSupersede::Fifo,
                                           BeforeSupersede::LinkToAFifo, BeforeSupersede::LinkToAFile,
                                           BeforeSupersede::Folder));

TEST(NewFile, DroppedUnpublishedLeavesNothing) {
    const sim::TempFolder folder;
    {
        // The block ends without a publishing call, so the destructor alone decides what stays in
        // the folder.
        files::NewFile file(folder.File("out.txt"));
        file.Write("half");
    }
    EXPECT_EQ(FilesIn(folder.Path()), 0u);
}

// Killed while it writes (no handler can run for SIGKILL), a file that has
// no name yet leaves nothing behind.
TEST(NewFile, KilledWriterLeavesNothing) {
    // Where a file needs a temporary name while it is written, a killed process has no chance to
    // remove that name, so the check below could not hold.
    if (sim::TestFileSystem() != sim::FileSystem::Local) GTEST_SKIP() << "files have names while they are written";
    const sim::TempFolder folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL ends the child with neither the NewFile nor the TempFolder destroyed, so the
        // parent finds the folder just as the kill left it.
        files::NewFile file(folder.File("out.txt"));
        file.Write("half");
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Shows that the child got as far as the kill; one that left by _exit would not count as
    // signaled.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(FilesIn(folder.Path()), 0u);
}

// Each way of writing a file, on each kind of file system, with each of its
// system calls failing in turn: the failure is reported (only the removal
// of a temporary name may fail unreported, the file being in its place),
// the folder then holds what it held before, nothing half-written stands
// under any name, and a published file is whole.
enum class Writing { ReplaceExisting, ReplaceNew, SupersedeExisting, PublishNewBesideATakenName };

// What is compared of a file: its content and its permission bits, both of which must match.
struct Entry {
    std::string content;
    mode_t mode = 0;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// Keyed by the bare file name, so expected snapshots can be written down as "out" or "out.1"
// whatever the temporary folder is called.
Snapshot Take(const std::string& folder) {
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        files[entry.path().filename().string()] = {Read(entry.path().string()), info.st_mode & 0777};
    }
    return files;
}

// The mode of a file created with 0666 under the current mask, 0644 for a mask of 022. It also
// fits the files TempFolder::Write creates through a stream.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class FailingCalls : public ::testing::TestWithParam<std::tuple<sim::FileSystem, Writing>> {};

TEST_P(FailingCalls, AreReportedAndLeaveTheFolderAsItWas) {
    const sim::FileSystem kind = std::get<0>(GetParam());
    const Writing writing = std::get<1>(GetParam());
    test::FailEachCallInTurn(kind, [writing](const std::optional<test::FailedCall>& failed) {
        // The body runs again for other failing calls, so it builds its folder and its expected
        // result anew; nothing of an earlier run can show up in a later one.
        const sim::TempFolder folder;
        Snapshot after;
        switch (writing) {
        case Writing::ReplaceExisting:
        case Writing::SupersedeExisting:
            folder.Write("out", "old");
            ::chmod(folder.File("out").c_str(), 0640);
            // The two differ in the mode alone: Replace keeps the 0640 of the old file, Supersede
            // gives what a new file gets.
            after["out"] = {"new", writing == Writing::ReplaceExisting ? mode_t{0640} : NewFileMode()};
            break;
        case Writing::ReplaceNew: after["out"] = {"new", NewFileMode()}; break;
        case Writing::PublishNewBesideATakenName:
            folder.Write("out", "keep");
            after["out"] = {"keep", NewFileMode()};
            // "out" has no extension, so the number simply follows the name.
            after["out.1"] = {"new", NewFileMode()};
            break;
        }
        // Taken after the setup and its chmod, so a reported failure must also leave the old mode
        // in place.
        const Snapshot before = Take(folder.Path());
        bool reported = false;
        try {
            // The constructor, Write and the publishing call may all throw. The NewFile lives
            // inside the try block, so its cleanup is done before the folder is compared.
            files::NewFile file(folder.File("out"));
            file.Write("new");
            switch (writing) {
            case Writing::ReplaceExisting:
            case Writing::ReplaceNew: file.Replace(); break;
            case Writing::SupersedeExisting: file.Supersede(); break;
            case Writing::PublishNewBesideATakenName: EXPECT_EQ(file.PublishNew(), folder.File("out.1")); break;
            }
        } catch (const Error&) {
            reported = true;
        }
        test::ExpectFailureReported(reported, failed);
        // Comparing whole maps catches a leftover temporary name as an extra key, besides wrong
        // content or a wrong mode.
        EXPECT_EQ(Take(folder.Path()), reported ? before : after);
    });
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, FailingCalls,
    ::testing::Combine(::testing::Values(sim::FileSystem::Local, sim::FileSystem::WithoutUnnamedFiles,
                                         sim::FileSystem::WithoutLinkCapability, sim::FileSystem::Networked),
                       ::testing::Values(Writing::ReplaceExisting, Writing::ReplaceNew, Writing::SupersedeExisting,
                                         Writing::PublishNewBesideATakenName)));

// The buffer is sized from the file: every size reads whole, around the
// first read's room and far past it.
TEST(ReadAll, ReadsWholeFilesOfEverySize) {
    const sim::TempFolder folder;
    for (const std::size_t size : {0UL, 1UL, 4095UL, 4096UL, 4097UL, 300'000UL}) {
        std::string content(size, 'a');
        // A repeating alphabet shows up blocks that are shifted or read twice: position 4096 holds
        // 'o' (4096 % 26 is 14), while the file starts with 'a'. A run of one letter would hide
        // that.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        EXPECT_EQ(files::ReadAll(folder.Write("data", content)), content) << size;
    }
}

// Files of /proc tell no size and hold more than the least room.
TEST(ReadAll, ReadsAFileThatTellsNoSize) {
    const std::string smaps = files::ReadAll("/proc/self/smaps");
    ASSERT_GT(smaps.size(), 4096u);
    // The text ends with a whole line, which a read that stopped in mid-line would not give.
    EXPECT_EQ(smaps.back(), '\n');
}

TEST(ReadLimits, SizeIsCheckedBeforeAndWhileReading) {
    const sim::TempFolder folder;
    const std::string path = folder.Write("data", "0123456789");
    // The limit is inclusive: 10 bytes pass with maxBytes 10 and are refused with 9.
    EXPECT_EQ(files::ReadAll(path, {.maxBytes = 10}), "0123456789");
    try {
        files::ReadAll(path, {.maxBytes = 9});
        ADD_FAILURE() << "read a file over its limit";
    } catch (const Error& failure) {
        EXPECT_EQ(failure.description, "Datei größer als 9 Bytes");
    }
    // A file that grows after it was opened.
    files::ReadableFile file(path, {.maxBytes = 10});
    // The temporary stream is closed at the end of the statement, so the file has 14 bytes before
    // Read is called. The buffer has room for 64, so it is the limit of 10 that stops the read.
    std::ofstream(path, std::ios::app) << "more";
    char buffer[64];
    EXPECT_THROW(file.Read(buffer, sizeof buffer), Error);
}

TEST(ReadLimits, LinkIsRefusedWhenLinksAreNotFollowed) {
    const sim::TempFolder folder;
    const std::string target = folder.Write("target", "x");
    fs::create_symlink(target, folder.File("link"));
    // Links are followed by default; the same path is refused once followLinks is false.
    EXPECT_EQ(files::ReadAll(folder.File("link")), "x");
    try {
        files::ReadAll(folder.File("link"), {.followLinks = false});
        ADD_FAILURE() << "read through a link";
    } catch (const Error& failure) {
        EXPECT_EQ(failure.number, err::kPermissionDenied);
    }
}

TEST(PendingFiles, AreRemovedFilesFirstThenFoldersUntilForgotten) {
    const sim::TempFolder folder;
    const std::string inner = folder.File("inner");
    fs::create_directory(inner);
    const std::string file = inner + "/part.tmp";
    std::ofstream(file) << "x";
    const std::string kept = folder.Write("kept.txt", "x");
    // The folder is remembered before the file in it. Removal in that order would meet a folder
    // that is not empty yet, so files have to go first.
    const int folderHandle = files::RememberPending(inner);
    const int fileHandle = files::RememberPending(file);
    const int keptHandle = files::RememberPending(kept);
    // Forgotten before the removal, kept.txt must survive it.
    files::ForgetPending(keptHandle);
    files::RemovePendingFiles();
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_TRUE(fs::exists(kept));
    files::ForgetPending(fileHandle);
    files::ForgetPending(folderHandle);
}

TEST(SameFile, IsDeviceAndInode) {
    const sim::TempFolder folder;
    const std::string a = folder.Write("a", "x");
    const std::string b = folder.Write("b", "x");
    fs::create_hard_link(a, folder.File("hard"));
    fs::create_symlink(a, folder.File("soft"));
    EXPECT_TRUE(files::SameFile(a, folder.File("hard")));
    EXPECT_TRUE(files::SameFile(a, folder.File("soft")));
    // The path goes up and back down, as in /tmp/x/../x/a: another spelling, the same file.
    EXPECT_TRUE(files::SameFile(a, folder.Path() + "/../" + fs::path(folder.Path()).filename().string() + "/a"));
    // Equal content does not make two files the same, and a missing file answers false instead of
    // throwing.
    EXPECT_FALSE(files::SameFile(a, b));
    EXPECT_FALSE(files::SameFile(a, folder.File("missing")));
}

}  // namespace
}  // namespace kestwick
