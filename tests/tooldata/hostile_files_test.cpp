// The reader under files an attacker or a careless user hands it: links and
// FIFOs where the partial document goes, inputs that are no regular file,
// names that end without an extension, lines too long to hold, names that
// no XML parser reads.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ToolDataFiles.h"
#include "tooldata/BlockReader.h"

namespace kestwick {
namespace {

namespace fs = std::filesystem;
using test::ConvertFile;
using test::ReadBytes;
using test::ToolList;

constexpr const char* kFailingFile = "$TC_TP1[1]=1\n$TC_TP3[1]=x\n";
const std::string kPartialXml = ToolList("<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>");

// What stands at in.xml before a conversion of in.wzd fails.
enum class AtPartialPath { LinkToTheInput, HardLinkToTheInput, LinkToAnotherFile, DanglingLink, TheDocument };

class PartialDocumentBesideATakenName : public ::testing::TestWithParam<AtPartialPath> {};

// A partial document never replaces a file, nor writes through a link: it
// takes the next free name beside and the failure names it.
TEST_P(PartialDocumentBesideATakenName, LeavesTheNameAloneAndTakesAFreshOne) {
    const sim::TempFolder dir;
    const std::string input = dir.Write("in.wzd", kFailingFile);
    const std::string other = dir.Write("other.txt", "keep me");
    const std::string partial = dir.File("in.xml");
    switch (GetParam()) {
    case AtPartialPath::LinkToTheInput: fs::create_symlink(input, partial); break;
    case AtPartialPath::HardLinkToTheInput: fs::create_hard_link(input, partial); break;
    case AtPartialPath::LinkToAnotherFile: fs::create_symlink(other, partial); break;
    case AtPartialPath::DanglingLink: fs::create_symlink(dir.File("nowhere.txt"), partial); break;
    case AtPartialPath::TheDocument: dir.Write("in.xml", "<ToolList/>"); break;
    }
    const auto status = fs::symlink_status(partial);
    const auto result = ConvertFile(input);
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(ReadBytes(input), kFailingFile);
    EXPECT_EQ(ReadBytes(other), "keep me");
    EXPECT_FALSE(fs::exists(dir.File("nowhere.txt")));
    EXPECT_EQ(fs::symlink_status(partial).type(), status.type());
    if (GetParam() == AtPartialPath::TheDocument) {
        EXPECT_EQ(ReadBytes(partial), "<ToolList/>");
    }
    const std::string fresh = dir.File("in.1.xml");
    EXPECT_TRUE(result.trace->Errors(4406).back().text.ends_with("liegt unter: " + fresh));
    EXPECT_EQ(xmldom::Document::load(fresh).xml(), kPartialXml);
    // Nothing but the files of the test and the partial document.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4);
}

INSTANTIATE_TEST_SUITE_P(Links, PartialDocumentBesideATakenName,
                         ::testing::Values(AtPartialPath::LinkToTheInput, AtPartialPath::HardLinkToTheInput,
                                           AtPartialPath::LinkToAnotherFile, AtPartialPath::DanglingLink,
                                           AtPartialPath::TheDocument));

TEST(HostileFiles, PartialDocumentTakesAFreeNameDirectly) {
    const sim::TempFolder dir;
    const auto result = ConvertFile(dir.Write("in.wzd", kFailingFile));
    EXPECT_TRUE(result.trace->Errors(4406).back().text.ends_with("liegt unter: " + dir.File("in.xml")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

struct PathCase {
    const char* input;
    const char* partial;
};

class PartialPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(PartialPath, StaysBesideTheInputAndNeverNamesIt) {
    EXPECT_EQ(PartialDocumentPath(GetParam().input), GetParam().partial);
}

INSTANTIATE_TEST_SUITE_P(Names, PartialPath,
                         ::testing::Values(PathCase{"dir/T1.wzd", "dir/T1.xml"}, PathCase{"T1.WZD", "T1.xml"},
                                           PathCase{"tools/a", "tools/a.xml"}, PathCase{".", "..xml"},
                                           PathCase{"a.b/c", "a.b/c.xml"}, PathCase{"in4.XML", "in4.XML.xml"},
                                           PathCase{"in.xml", "in.xml.xml"}, PathCase{"/dev/stdin", "/dev/stdin.xml"},
                                           PathCase{"x/.abc", "x/.abc.xml"},
                                           PathCase{"Werkzeug\xC3\xA4", "Werkzeug\xC3\xA4.xml"},
                                           PathCase{"Werkz.\xC3\xA4\xC3\xB6\xC3\xBC", "Werkz.xml"},
                                           PathCase{"tools/", "tools/.xml"}));

// Inputs that are no regular file fail to open, at once, with the reason;
// nothing was built, so nothing is saved.
class NoRegularFile : public ::testing::TestWithParam<const char*> {};

TEST_P(NoRegularFile, FailsToOpenWithoutBlocking) {
    const sim::TempFolder dir;
    std::string input = dir.File("in.wzd");
    const std::string kind = GetParam();
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    }
    if (kind == "folder") fs::create_directory(input);
    if (kind == "device") input = "/dev/null";
    const auto result = ConvertFile(input);
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 5000);
    EXPECT_EQ(errors[0].text, "modAsciiToXml.OpenAt: Fehler beim Öffnen von " + input + ": keine reguläre Datei");
    EXPECT_TRUE(errors[1].text.ends_with("Es wurde kein XML-Dokument erzeugt."));
    EXPECT_FALSE(fs::exists(dir.File("in.xml")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoRegularFile, ::testing::Values("fifo", "folder", "device"));

TEST(HostileFiles, FifoAtThePartialPathIsLeftAloneWithoutBlocking) {
    const sim::TempFolder dir;
    const std::string partial = dir.File("in.xml");
    ASSERT_EQ(::mkfifo(partial.c_str(), 0600), 0);
    const auto result = ConvertFile(dir.Write("in.wzd", kFailingFile));
    EXPECT_FALSE(result.converted);
    EXPECT_TRUE(result.trace->Errors(4406).back().text.ends_with("liegt unter: " + dir.File("in.1.xml")));
    EXPECT_TRUE(fs::is_fifo(partial));
}

// A file over the reader's limit is refused from its size before a byte of
// it is read (the file here is sparse: it takes no room on disk).
TEST(HostileFiles, FileOverTheLimitIsRefusedBeforeItIsRead) {
    const sim::TempFolder dir;
    const std::string input = dir.Write("big.wzd", "");
    fs::resize_file(input, kMaxToolDataFileBytes + 1);
    const auto result = ConvertFile(input);
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, "modAsciiToXml.OpenAt: Fehler beim Öffnen von " + input + ": Datei größer als 64 MiB");
    fs::resize_file(input, kMaxToolDataFileBytes);
    EXPECT_EQ(ConvertFile(input).trace->Errors(4406)[0].code, 5003);  // read: a line of NUL bytes
}

// A regular file whose reading fails: the kernel refuses to read its own
// memory file at offset 0.
TEST(HostileFiles, ReadFailureEndsTheScanWithTheReason) {
    const auto result = ConvertFile("/proc/self/mem");
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].code, 5005);
    EXPECT_EQ(errors[0].text,
              "modAsciiToXml.ReadLine: Fehler beim Lesen einer Zeile von /proc/self/mem: Input/output error");
}

TEST(HostileFiles, LineOverOneMebibyteFailsWithItsBeginning) {
    const std::string longLine = "$TC_TP2[1]='" + std::string(BlockReader::kMaxLineBytes, 'x') + "'";
    const auto result = test::ConvertText("$TC_TP1[1]=1\n" + longLine);  // not even ended
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 5003);
    EXPECT_EQ(errors[0].text, "modAsciiToXml.ParseNextLine:Fehler in Zeile: " + longLine.substr(0, 200) +
                                  "... (Zeile 2): länger als 1 MiB");
    EXPECT_EQ(result.xml, kPartialXml);
}

TEST(HostileFiles, LineOfOneMebibyteIsRead) {
    const std::string comment(BlockReader::kMaxLineBytes - 2, 'c');
    const auto result = test::ConvertText(";" + comment + "\r\n");  // the CR counts as read
    EXPECT_TRUE(result.converted);
    EXPECT_EQ(result.xml, ToolList("<Comment>" + comment + "</Comment>"));
}

struct NameCase {
    const char* line;
    bool converted;
};

class VariableNames : public ::testing::TestWithParam<NameCase> {};

// Names follow XML's Name production (the file is in Windows-1252): é and the middle dot are name
// characters, ° and ’ are not, and a digit or the middle dot cannot begin.
TEST_P(VariableNames, BecomeElementsOnlyWhenXmlNames) {
    const auto result = test::ConvertText(std::string(GetParam().line) + "\n");
    EXPECT_EQ(result.converted, GetParam().converted) << result.xml;
    if (!GetParam().converted) {
        EXPECT_EQ(result.trace->Errors(4406).front().code, 5001);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, VariableNames,
                         ::testing::Values(NameCase{"$TC_TP\xE9"
                                                    "1[1]=5",
                                                    true},
                                           NameCase{"$TC\xB7TP1[1]=5", true},
                                           NameCase{"$TC_TP\xB0"
                                                    "1[1]=5",
                                                    false},
                                           NameCase{"$TC_TP\x92"
                                                    "1[1]=5",
                                                    false},
                                           NameCase{"$\xB7TC1[1]=5", false}, NameCase{"$1TC[1]=5", false},
                                           NameCase{"$_1TC[1]=5", true}, NameCase{"$1[1]=5", false}));

}  // namespace
}  // namespace kestwick
