// The export and the partial document with each of the file writer's calls
// failing in turn, on each kind of file system: the failure is reported,
// and the folder then holds what it held before.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/support/FileCallFaults.h"
#include "tests/support/ToolDataFiles.h"
#include "tooldata/ModXML2ASCII.h"

namespace kestwick {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// Takes a snapshot of the folder as a map from entry name to content, so that comparing two maps
// shows a file that was added, removed or changed. The map sorts by name, so the unspecified order
// of the directory iterator does not matter. Subfolders are not descended into.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return files;
}

class FailingWrites : public ::testing::TestWithParam<sim::FileSystem> {};

TEST_P(FailingWrites, OfTheExportAreReportedAndLeaveNoFile) {
    test::FailEachCallInTurn(GetParam(), [](const std::optional<test::FailedCall>& failed) {
        // Each run gets a new folder, so what one failing call leaves behind cannot affect the
        // next run.
        const sim::TempFolder dir;
        int32_t result = 0;
        std::string fileName;
        const auto trace = test::RunWithSimHost([&] {
            const xmldom::Document doc = xmldom::Document::parse(
                "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem></ToolList>");
            xmldom::Element tool = doc.selectSingleNode("//DataElem").asElement();
            result = XML2ASCII(dir.Path(), tool, fileName);
        });
        test::ExpectFailureReported(result != 0, failed);
        // Result and trace have to agree: one 4407 error with a nonzero result, none when the
        // export succeeded.
        EXPECT_EQ(trace->Errors(4407).size(), result != 0 ? 1u : 0u);
        const auto files = FilesIn(dir.Path());
        if (result != 0) {
            EXPECT_TRUE(files.empty());
        } else {
            // Asserted, since begin() of an empty map must not be dereferenced.
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files.begin()->second, "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_MPP6[0,0]=1\r\n");
        }
    });
}

TEST_P(FailingWrites, OfAPartialDocumentAreReportedAndReplaceNothing) {
    test::FailEachCallInTurn(GetParam(), [](const std::optional<test::FailedCall>& failed) {
        const sim::TempFolder dir;
        // The first line converts and the second does not, so there is a partial document to save.
        const std::string input = dir.Write("in.wzd", "$TC_TP1[1]=1\n$TC_TP2[1]=x\n");
        // Takes the first-choice name, so a partial document has to go to in.1.xml.
        dir.Write("in.xml", "another writer's");
        const std::map<std::string, std::string> before = FilesIn(dir.Path());
        const test::Conversion result = test::ConvertFile(input);
        EXPECT_FALSE(result.converted);
        // The conversion fails either way, so the last report is what tells a saved partial
        // document from one that could not be saved.
        const std::string report = result.trace->Errors(4406).back().text;
        const bool reported = report.find("kann nicht gespeichert werden") != std::string::npos;
        test::ExpectFailureReported(reported, failed);
        std::map<std::string, std::string> after = before;
        if (!reported) {
            EXPECT_TRUE(report.ends_with("liegt unter: " + dir.File("in.1.xml"))) << report;
            // These bytes come from the folder itself, so the comparison below checks the other
            // entries and that no further one exists.
            after["in.1.xml"] = ReadBytes(dir.File("in.1.xml"));
            EXPECT_TRUE(after["in.1.xml"].starts_with("<?xml")) << "a whole document";
        }
        EXPECT_EQ(FilesIn(dir.Path()), after);
    });
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FailingWrites,
                         ::testing::Values(sim::FileSystem::Local, sim::FileSystem::WithoutUnnamedFiles,
                                           sim::FileSystem::WithoutLinkCapability, sim::FileSystem::Networked));

}  // namespace
}  // namespace kestwick
