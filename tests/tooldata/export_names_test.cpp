// The export's names in an exchange folder that other writers share: the
// files of other components and of the host computer stay as they are, a
// name is taken only when free, this process's own file whose report has
// ended, or a file nobody has changed for two minutes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ToolDataFiles.h"
#include "tooldata/ModXML2ASCII.h"

namespace kestwick {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr const char* kTool =
    "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL_8</TC_TP2></TC_TP></DataElem></ToolList>";
const std::string kToolLines = "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_TP2[1]=\"DRILL_8\"\r\n$TC_MPP6[0,0]=1\r\n";

std::string NameOf(int number) {
    const std::string digits = std::to_string(number);
    return "Tool" + std::string(3 - digits.size(), '0') + digits + ".wzd";
}

// Sets the time the entry (not a link's target) was last modified to that
// many seconds ago.
void ModifiedSecondsAgo(const std::string& path, int seconds) {
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec -= seconds;
    times[0] = times[1];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What stands in the folder: each entry's kind, content and modification
// time, so that a test sees any entry replaced, removed, added or written.
std::map<std::string, std::string> FolderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string seen = std::to_string(info.st_mode & S_IFMT) + ":" + std::to_string(info.st_ino) + ":" +
                           std::to_string(info.st_mtim.tv_sec) + ":" + std::to_string(info.st_mtim.tv_nsec);
        if (S_ISREG(info.st_mode)) seen += ":" + ReadBytes(entry.path());
        state[entry.path().filename().string()] = seen;
    }
    return state;
}

struct Exported {
    int32_t result = 0;
    std::string fileName;
    std::vector<sim::TraceEntry> errors;
};

Exported ExportTool(const std::string& folder, const std::string& document = kTool) {
    Exported out;
    const auto trace = test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::parse(document);
        xmldom::Element element = doc.documentElement();
        out.result = XML2ASCII(folder, element, out.fileName);
    });
    out.errors = trace->Errors(4407);
    return out;
}

// Another writer's entry at an export name, as a plant meets it.
struct Planted {
    const char* name;
    void (*plant)(const sim::TempFolder& dir, const std::string& name);
    bool taken;  // whether the export may take the name
};

void FileModified(const sim::TempFolder& dir, const std::string& name, int secondsAgo) {
    dir.Write(name, "another writer's " + name);
    ModifiedSecondsAgo(dir.File(name), secondsAgo);
}

const Planted kPlanted[] = {
    // Another component's report, not yet read by the host computer.
    {"FreshFile", [](const sim::TempFolder& d, const std::string& n) { FileModified(d, n, 0); }, false},
    {"FileModifiedUnderTwoMinutesAgo", [](const sim::TempFolder& d, const std::string& n) { FileModified(d, n, 110); },
     false},
    {"FileNotModifiedForTwoMinutes", [](const sim::TempFolder& d, const std::string& n) { FileModified(d, n, 130); },
     true},
    // The name is replaced, the file it shares with the other name stays.
    {"HardLinkNotModifiedForTwoMinutes",
     [](const sim::TempFolder& d, const std::string& n) {
         FileModified(d, "kept-" + n, 130);
         fs::create_hard_link(d.File("kept-" + n), d.File(n));
     },
     true},
    {"OldLinkToAnOldFile",
     [](const sim::TempFolder& d, const std::string& n) {
         FileModified(d, "target-" + n, 130);
         fs::create_symlink(d.File("target-" + n), d.File(n));
         ModifiedSecondsAgo(d.File(n), 130);
     },
     false},
    {"OldFifo",
     [](const sim::TempFolder& d, const std::string& n) {
         ASSERT_EQ(::mkfifo(d.File(n).c_str(), 0600), 0);
         ModifiedSecondsAgo(d.File(n), 130);
     },
     false},
    {"OldFolder",
     [](const sim::TempFolder& d, const std::string& n) {
         fs::create_directory(d.File(n));
         ModifiedSecondsAgo(d.File(n), 130);
     },
     false},
};

class OtherWritersEntries : public ::testing::TestWithParam<Planted> {};

// Every export name holds the entry: the export takes one name in place of
// a file nobody waits for any more, or fails naming the reason and leaves
// every entry as it was.
TEST_P(OtherWritersEntries, AreTakenOnlyWhenNobodyWaitsForThem) {
    const sim::TempFolder dir;
    for (int n = 1; n <= 99; ++n) GetParam().plant(dir, NameOf(n));
    const std::map<std::string, std::string> before = FolderState(dir.Path());
    const Exported done = ExportTool(dir.Path());
    std::map<std::string, std::string> after = FolderState(dir.Path());
    if (GetParam().taken) {
        ASSERT_EQ(done.result, 0);
        EXPECT_EQ(ReadBytes(done.fileName), kToolLines);
        after.erase(fs::path(done.fileName).filename().string());
        std::map<std::string, std::string> others = before;
        others.erase(fs::path(done.fileName).filename().string());
        EXPECT_EQ(after, others) << "one name replaced, nothing else";
    } else {
        ASSERT_EQ(done.errors.size(), 1u);
        EXPECT_EQ(done.result, done.errors[0].reportNo);
        EXPECT_EQ(done.errors[0].code, 10);
        EXPECT_EQ(done.errors[0].text,
                  "XML2ASCII.XML2ASCII alle Namen Tool001.wzd bis Tool099.wzd sind belegt in " + dir.Path() + " (75)");
        EXPECT_EQ(done.fileName, "");
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(AtEveryName, OtherWritersEntries, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<Planted>& planted) { return planted.param.name; });

TEST(ExportNames, HeldNamesAreSkippedForAFreeOne) {
    const sim::TempFolder dir;
    for (int n = 1; n <= 99; ++n) {
        if (n != 50) FileModified(dir, NameOf(n), 0);
    }
    const std::map<std::string, std::string> before = FolderState(dir.Path());
    const Exported done = ExportTool(dir.Path());
    ASSERT_EQ(done.result, 0);
    EXPECT_EQ(done.fileName, dir.File(NameOf(50)));
    std::map<std::string, std::string> after = FolderState(dir.Path());
    after.erase(NameOf(50));
    EXPECT_EQ(after, before);
}

// This process's own files: held while the report that carries one runs,
// taken again once it has ended, unless another writer has replaced it.
TEST(ExportNames, OwnFileIsTakenAgainOnceItsReportHasEnded) {
    const sim::TempFolder dir;
    test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::parse(kTool);
        const auto exportTool = [&](ExportName& name) {
            xmldom::Element element = doc.documentElement();
            std::string fileName;
            return XML2ASCII(dir.Path(), element, fileName, name);
        };
        std::vector<ExportName> running(99);
        for (ExportName& name : running) ASSERT_EQ(exportTool(name), 0);
        ExportName refused;
        EXPECT_NE(exportTool(refused), 0) << "every name is held by a running report";

        const std::string ended = running[40].Path();
        running[40].Release();
        ExportName next;
        ASSERT_EQ(exportTool(next), 0);
        EXPECT_EQ(next.Path(), ended) << "a fresh file of an ended report of ours";
        next.Release();

        // The host computer put a file of its own under the name since.
        ASSERT_EQ(::unlink(ended.c_str()), 0);
        dir.Write(fs::path(ended).filename().string(), "the host computer's");
        ExportName after;
        EXPECT_NE(exportTool(after), 0);
        EXPECT_EQ(ReadBytes(ended), "the host computer's");
    });
}

// A failed export (its document refused, before the first line or among
// the lines) leaves the names as they were, also the one it had taken.
TEST(ExportNames, FailedExportLeavesEveryNameAsItWas) {
    for (const std::string document : {"<ToolList><TC_TP/></ToolList>",
                                       "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP>"
                                       "<DataElem Index=\"x\"/></DataElem></ToolList>"}) {
        const sim::TempFolder dir;
        for (int n = 1; n <= 99; ++n) FileModified(dir, NameOf(n), 130);
        const std::map<std::string, std::string> before = FolderState(dir.Path());
        const Exported done = ExportTool(dir.Path(), document);
        EXPECT_NE(done.result, 0) << document;
        EXPECT_EQ(FolderState(dir.Path()), before) << document;
    }
}

// On a full disk the write fails; the other writers' files stay, and
// nothing of the export is left.
TEST(ExportNames, FullDiskLeavesTheOtherWritersFiles) {
    const sim::TempFolder dir;
    for (int n = 1; n <= 99; ++n) {
        if (n != 50) FileModified(dir, NameOf(n), 0);
    }
    const std::map<std::string, std::string> before = FolderState(dir.Path());
    const int status = test::RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{1, 1};
        ::setrlimit(RLIMIT_FSIZE, &full);
        const Exported done = ExportTool(dir.Path());
        return done.result != 0 && done.errors.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "the export must fail";
    EXPECT_EQ(FolderState(dir.Path()), before);
}

// A folder named otherwise than by an absolute path would be taken relative
// to the working folder of the host (an empty one is the root folder).
TEST(ExportNames, ExchangeFolderMustBeAnAbsolutePathWithoutControlCharacters) {
    const sim::TempFolder dir;
    struct WorkingFolder {
        fs::path before = fs::current_path();
        explicit WorkingFolder(const std::string& folder) { fs::current_path(folder); }
        ~WorkingFolder() { fs::current_path(before); }
    } working(dir.Path());
    const std::string withControl = dir.File("a\x1B[2J");
    fs::create_directory(withControl);
    for (const std::string& folder : {std::string("victim"), std::string(), std::string("./"), withControl}) {
        const Exported done = ExportTool(folder);
        ASSERT_EQ(done.errors.size(), 1u) << folder;
        EXPECT_EQ(done.result, done.errors[0].reportNo);
        EXPECT_THAT(done.errors[0].text,
                    StartsWith("XML2ASCII.XML2ASCII Austauschordner ist kein absoluter Pfad ohne Steuerzeichen: "));
        EXPECT_THAT(done.errors[0].text, EndsWith(" (5)"));
        EXPECT_EQ(done.errors[0].text.find('\x1B'), std::string::npos) << "the folder is named escaped";
    }
    EXPECT_TRUE(fs::is_empty(withControl));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "nothing written in the working folder";
}

}  // namespace
}  // namespace kestwick
