// The stand-in host computer on its own: its jobs and state items, the
// files it hands out and takes, and what it refuses to touch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"
#include "sim/support/TempFolder.h"
#include "tests/support/ErrorNumber.h"
#include "tests/support/FileCallFaults.h"
#include "tests/support/SimHostThread.h"
#include "tests/support/ToolDataFiles.h"

namespace kestwick::sim {
namespace {

namespace fs = std::filesystem;
using test::ErrorNumberOf;
using test::ReadBytes;

// Drives a HostComputer through Request and Poke and checks its replies, its error numbers and the
// files in its two folders. The tools folder holds what is stored, and the exchange folder holds
// what is handed out or reported. A poke of T_DATA_H or R_DATA_H starts a job. GetState or
// GetRDHState then answers 1 while the job is busy, and 0 or -1 once it is over. Each read of a
// state counts as a poll, so the number and order of requests in a test matter.
struct Computer {
    TempFolder folder;
    // The computer gives its paths in resolved form and the tests compare them as text, so links
    // in the temporary path must be resolved here too. The weak form is needed because the folder
    // need not exist yet: this member is initialised before the computer.
    std::string exchange = fs::weakly_canonical(folder.Path() + "/exchange").string();
    // The last option is the number of busy polls: with 2, a job's state reads 1, 1 and then its
    // result. The folder is declared first because the other members use its path, and it is
    // destroyed last.
    HostComputer computer{{folder.Path() + "/tools", folder.Path() + "/exchange", 2}};
    Computer() { StoreSampleTools(computer); }

    std::vector<std::string> States(const std::string& item, int polls) {
        std::vector<std::string> states;
        for (int i = 0; i < polls; ++i) states.push_back(computer.Request(item));
        return states;
    }
};

// The file names its tool T9, but the tests report it as DRILL_8,1. A test that finds it stored
// under DRILL_8 therefore shows that the poke's id decides the place, not the file's content.
const std::string kReportedFile = "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_TP2[1]=\"T9\"\r\n$TC_MPP6[1,3]=1\r\n";

TEST(HostComputer, RequestHandsOutTheToolsFileAfterItsBusyPolls) {
    Computer c;
    // An item without data answers with its own name. Later checks for "R_DATA_M" mean the same:
    // there is no reply.
    EXPECT_EQ(c.computer.Request("R_DATA_M"), "R_DATA_M");
    c.computer.Poke("T_DATA_H", "-|26|TAP_M6,2");
    EXPECT_EQ(c.States("GetState", 3), (std::vector<std::string>{"1", "1", "0"}));
    EXPECT_EQ(c.computer.Request("GetRDHState"), "0");
    // The file name joins the id and number of the poke with an underscore, so TAP_M6,2 becomes
    // TAP_M6_2.wzd. The reply repeats 26 and TAP_M6,2 and ends with this path.
    const std::string handedOut = c.exchange + "/TAP_M6_2.wzd";
    EXPECT_EQ(c.computer.Request("R_DATA_M"), "0|26|TAP_M6,2|" + handedOut);
    EXPECT_EQ(ReadBytes(handedOut), std::string(SampleTools()[2].file));
    EXPECT_EQ(c.computer.Request("GetPutTmpDir"), c.exchange);
}

// The file handed out for a request with each of the writer's calls failing
// in turn, on each kind of file system: the request's poke fails, the reply
// item has no data, and the earlier file of the name stays as it was.
class HandedOutFileWhileWritesFail : public ::testing::TestWithParam<FileSystem> {};

TEST_P(HandedOutFileWhileWritesFail, FailsThePokeAndKeepsTheEarlierFile) {
    // The sample tools are stored once, outside the callback. Each run then opens a computer of
    // its own on the same tools folder, with a fresh exchange folder that holds only the earlier
    // file.
    const Computer stored;
    test::FailEachCallInTurn(GetParam(), [&stored](const std::optional<test::FailedCall>& failed) {
        const TempFolder exchange;
        const std::string handedOut = exchange.Write("TAP_M6_2.wzd", "earlier");
        HostComputer computer{{stored.folder.Path() + "/tools", exchange.Path(), 0}};
        bool poked = true;
        try {
            computer.Poke("T_DATA_H", "-|26|TAP_M6,2");
        } catch (const Error&) {
            poked = false;
        }
        test::ExpectFailureReported(!poked, failed);
        // Only two outcomes are allowed: the complete new file after a successful poke, or the
        // untouched old bytes after a failed one. A partly written file matches neither.
        EXPECT_EQ(ReadBytes(handedOut), poked ? std::string(SampleTools()[2].file) : "earlier");
        EXPECT_EQ(computer.Request("R_DATA_M"), poked ? "0|26|TAP_M6,2|" + handedOut : "R_DATA_M");
        // One entry means that a failed write leaves no temporary file beside the handed-out one.
        EXPECT_EQ(std::distance(fs::directory_iterator(exchange.Path()), fs::directory_iterator()), 1);
    });
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HandedOutFileWhileWritesFail,
                         ::testing::Values(FileSystem::Local, FileSystem::WithoutUnnamedFiles,
                                           FileSystem::WithoutLinkCapability, FileSystem::Networked));

// The poke itself succeeds for an unknown tool, and the failure shows only in the state after the
// two busy polls. The fourth poll checks that -1 stays when it is read.
TEST(HostComputer, UnknownToolFailsTheJobUntilMinus99) {
    Computer c;
    c.computer.Poke("T_DATA_H", "-|26|NOPE,1");
    EXPECT_EQ(c.States("GetState", 4), (std::vector<std::string>{"1", "1", "-1", "-1"}));
    EXPECT_EQ(c.computer.Request("R_DATA_M"), "R_DATA_M");
    c.computer.Poke("GetState", "-99");
    EXPECT_EQ(c.computer.Request("GetState"), "0");
}

// Three entries in the tools folder at the end are the three sample tools: the report replaced
// DRILL_8's file and added none.
TEST(HostComputer, ReportStoresTheReadableFileInPlaceOfTheOldOne) {
    test::RunWithSimHost([] {
        Computer c;
        const std::string reported = c.exchange + "/Tool001.wzd";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the poke has it read.
        std::ofstream(reported, std::ios::binary) << kReportedFile;
        c.computer.Poke("R_DATA_H", "-|27|DRILL_8,1|" + reported);
        EXPECT_EQ(c.States("GetRDHState", 3), (std::vector<std::string>{"1", "1", "0"}));
        EXPECT_EQ(ReadBytes(c.computer.ToolFile("DRILL_8", 1)), kReportedFile);
        // Nothing is left beside the stored file.
        EXPECT_EQ(std::distance(fs::directory_iterator(c.folder.Path() + "/tools"), fs::directory_iterator()), 3);
    });
}

TEST(HostComputer, UnreadableReportFailsTheJobAndStoresNothing) {
    test::RunWithSimHost([] {
        Computer c;
        const std::string reported = c.exchange + "/Tool001.wzd";
        // The word stands where kReportedFile has the number 1, so the content is refused although
        // the path is allowed. That is why the poke succeeds and the job ends in -1.
        std::ofstream(reported, std::ios::binary) << "$TC_TP1[1]=kaputt\n";
        c.computer.Poke("R_DATA_H", "-|27|NEW,1|" + reported);
        EXPECT_EQ(c.States("GetRDHState", 3), (std::vector<std::string>{"1", "1", "-1"}));
        EXPECT_FALSE(fs::exists(c.computer.ToolFile("NEW", 1)));
    });
}

// Reported paths are read only inside the exchange folder.
TEST(HostComputer, ReportOutsideTheExchangeFolderIsRefused) {
    test::RunWithSimHost([] {
        Computer c;
        const std::string outside = c.folder.Write("outside.wzd", kReportedFile);
        // The link's name lies inside the exchange folder but its target does not, so checking the
        // path's text alone would let it through.
        fs::create_symlink(outside, c.exchange + "/link.wzd");
        fs::create_directories(c.exchange + "/sub");
        const std::string nested = c.exchange + "/sub/Tool001.wzd";
        std::ofstream(nested, std::ios::binary) << kReportedFile;
        // Besides paths that lead outside, this covers a file in a subfolder, a missing file and
        // the folder itself. Only a file directly in the exchange folder is accepted.
        for (const std::string& path : {outside, c.exchange + "/../outside.wzd", c.exchange + "/link.wzd", nested,
                                        c.exchange + "/missing.wzd", c.exchange}) {
            EXPECT_NE(ErrorNumberOf([&] { c.computer.Poke("R_DATA_H", "-|27|DRILL_8,1|" + path); }), 0) << path;
        }
        EXPECT_EQ(ReadBytes(c.computer.ToolFile("DRILL_8", 1)), std::string(SampleTools()[0].file));
        // A refused path starts no job: a started one would read 1 here, since the computer has
        // two busy polls.
        EXPECT_EQ(c.computer.Request("GetRDHState"), "0");
    });
}

TEST(HostComputer, ToolIdsMustBePlainFileNames) {
    struct Case {
        std::string toolId;
        bool plain;
    };
    // Letters beyond ASCII, blanks and commas are allowed. Separators of either kind, control
    // characters and two dots in a row are refused, even in the middle as in x..y. The longest id
    // has 200 bytes.
    const std::vector<Case> cases = {
        {"DRILL_8", true},
        {"Bohrer Ø8 (neu)", true},
        {"A,B", true},
        {"", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"x..y", false},
        {"tab\there", false},
        {"nl\n", false},
        {"del\x7F", false},
        {std::string(200, 'A'), true},
        {std::string(201, 'A'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainToolId(c.toolId), c.plain) << c.toolId;

    Computer c;
    // Each value breaks one part of the form: the id, a number that is missing, not numeric or too
    // large, the code 26, or the leading field.
    for (const std::string value : {"-|26|../DRILL_8,1", "-|26|a/b,1", "-|26|DRILL_8", "-|26|DRILL_8,x",
                                    "-|26|DRILL_8,99999", "-|27|DRILL_8,1", "26|DRILL_8,1", "-|26|,1"}) {
        EXPECT_EQ(ErrorNumberOf([&] { c.computer.Poke("T_DATA_H", value); }), err::kInvalidArgument) << value;
    }
    EXPECT_TRUE(fs::is_empty(c.exchange));
    EXPECT_EQ(c.computer.Request("GetState"), "0");
}

// The jobs of clients are kept up to a limit; beyond it the client unused
// the longest is forgotten, so that clients that come and go take no more
// and more memory.
TEST(HostComputer, ForgetsTheClientUnusedTheLongestBeyondItsLimit) {
    Computer c;
    c.computer.Poke("T_DATA_H", "-|26|DRILL_8,1", "old");
    c.computer.Poke("T_DATA_H", "-|26|MILL_20,1", "recent");
    // The two pokes made the first two clients, so counting from 2 fills the table exactly: a
    // limit of 4 would add two more here.
    for (std::size_t i = 2; i < HostComputer::kMaxClients; ++i) c.computer.Request("GetState", c.computer.NewClient());
    // This request also counts as use. It makes "recent" newer than the clients of the loop and
    // leaves "old" as the one unused the longest.
    EXPECT_NE(c.computer.Request("R_DATA_M", "recent"), "R_DATA_M");
    c.computer.Request("GetState", c.computer.NewClient());
    EXPECT_EQ(c.computer.Request("R_DATA_M", "old"), "R_DATA_M");
    EXPECT_TRUE(c.computer.Request("R_DATA_M", "recent").ends_with("/MILL_20_1.wzd"));
}

// T_DATA_H can only be poked and R_DATA_M only requested. GetState can be poked too, but 0 is
// refused where -99 is accepted.
TEST(HostComputer, UnknownItemsAndStateValuesAreRefused) {
    Computer c;
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Request("T_DATA_H"); }), err::kInvalidArgument);
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Request("Other"); }), err::kInvalidArgument);
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Poke("R_DATA_M", "x"); }), err::kInvalidArgument);
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Poke("GetState", "0"); }), err::kInvalidArgument);
}

TEST(HostComputer, FaultSwitches) {
    Computer c;
    HostComputerFaults& faults = c.computer.Faults();
    // No job was started, so the 1 comes from the switch alone.
    faults.neverIdle = true;
    EXPECT_EQ(c.States("GetState", 2), (std::vector<std::string>{"1", "1"}));
    // The reference is to the computer's own switches, so this assignment turns them all off
    // before the next one is tried.
    faults = {};
    faults.failRequests = true;
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Request("GetPutTmpDir"); }), kFlrNoConnection);
    // This switch spares GetState, whereas dropConnection below makes state requests and pokes
    // fail as well.
    EXPECT_EQ(c.computer.Request("GetState"), "0");
    faults = {};
    faults.malformedFiles = true;
    c.computer.Poke("T_DATA_H", "-|26|DRILL_8,1");
    EXPECT_EQ(ReadBytes(c.exchange + "/DRILL_8_1.wzd").find("$TC_TP2"), std::string::npos);
    faults = {};
    faults.dropConnection = true;
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Request("GetState"); }), kFlrNoConnection);
    EXPECT_EQ(ErrorNumberOf([&] { c.computer.Poke("GetState", "-99"); }), kFlrNoConnection);
}

}  // namespace
}  // namespace kestwick::sim
