// Files the reader cannot convert: each failure code, the partial document
// saved beside the file, and the file itself left alone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <kestwick/host/HostFactory.h>
#include "sim/host/FreshThread.h"
#include "tests/support/ToolDataFiles.h"

namespace kestwick {
namespace {

using test::ConvertFile;
using test::ReadBytes;
using test::ToolList;

// The closing report when the partial document was saved; its path follows directly. The tests
// compare it byte for byte, so it has to change together with the reader's message.
constexpr const char* kPartialPrefix =
    "modAsciiToXml.AsciiToXml: Fehler bei des Wandlung von ASCII nach XML. Bisher erzeugtes XML-Dokument liegt "
    "unter: ";

// The file is a std::string because one case contains a NUL character. The name becomes part of
// the test's name, so it has to be unique and made of letters and digits.
struct FailureCase {
    const char* name;
    std::string file;
    int32_t code;
    std::string text;  // of the first report
};

class ReaderFailures : public ::testing::TestWithParam<FailureCase> {};

// Two reports are expected in a fixed order: first the reason with the case's own code, then 5002
// with the place of the partial document.
TEST_P(ReaderFailures, EndTheConversionAndSaveThePartialDocument) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", GetParam().file);
    const auto result = ConvertFile(path);
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, GetParam().code);
    EXPECT_EQ(errors[0].text, GetParam().text);
    EXPECT_EQ(errors[1].code, 5002);
    EXPECT_EQ(errors[1].text, kPartialPrefix + dir.File("tool.xml"));
    // The saved document is parsed again and compared with the one in memory, so a save that lost
    // or changed content shows here.
    EXPECT_EQ(xmldom::Document::load(dir.File("tool.xml")).xml(), result.xml);
    EXPECT_EQ(ReadBytes(path), GetParam().file);
}

// In the first case the tab before $TC_TP3 is shown as a blank, hence two blanks after "Zeile:",
// and the CR is dropped. The NUL case passes its length, 10, because a string built from the bare
// literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReaderFailures,
    ::testing::Values(
        FailureCase{"ValueThatIsNoNumber", "$TC_TP1[1]=1\n\t$TC_TP3[1]=x\r\n$TC_TP4[1]=4\n", 5004,
                    "modAsciiToXml.ParseVar:Fehler in Zeile:  $TC_TP3[1]=x (Zeile 2)"},
        FailureCase{"SecondSubscriptThatIsNoNumber", "$TC_DP1[1,x]=5\n", 5004,
                    "modAsciiToXml.ParseVar:Fehler in Zeile: $TC_DP1[1,x]=5 (Zeile 1)"},
        FailureCase{"BinaryTextOver30Digits", "$TC_TP8[1]='B0000000000000000000000000000001'\n", 5004,
                    "modAsciiToXml.ParseVar:Fehler in Zeile: $TC_TP8[1]='B0000000000000000000000000000001' (Zeile 1)"},
        // Control characters are written escaped: a terminal would act on them.
        FailureCase{"NulCharacter", std::string("%H\nM3\0 ;x\n", 10), 5003,
                    "modAsciiToXml.ParseNextLine:Fehler in Zeile: M3\\x00 ;x (Zeile 2)"},
        FailureCase{"EscapeInAValue", "$TC_TP2[1]='\x1B[2J'\n", 5003,
                    "modAsciiToXml.ParseNextLine:Fehler in Zeile: $TC_TP2[1]='\\x1B[2J' (Zeile 1)"},
        FailureCase{"ControlCharacterInAComment", "%H\n\n;a\x7F\x01\n", 5003,
                    "modAsciiToXml.ParseNextLine:Fehler in Zeile: ;a\\x7F\\x01 (Zeile 3)"},
        FailureCase{"NameTheDocumentRefuses", "$TC TP1[1]=1\n", 5001,
                    "modAsciiToXml.ScanFile: Fehler beim Handling mit dem XML-Dokument"},
        // Only a block number at the start of the line is one.
        FailureCase{"BlockNumberAfterBlanks", "  N10 $TC_TP1[1]=2\n", 5001,
                    "modAsciiToXml.ScanFile: Fehler beim Handling mit dem XML-Dokument"}),
    [](const ::testing::TestParamInfo<FailureCase>& testCase) { return std::string(testCase.param.name); });

// The partial document holds the file's values: whether it takes the name
// beside the file or the next free one, it is readable to no more than the
// file is.
TEST(ReaderFailures, PartialDocumentIsReadableToNoMoreThanItsFile) {
    // The umask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process: a file created by another thread in between would get too wide a mode.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    for (const bool nameTaken : {false, true}) {
        const sim::TempFolder dir;
        const std::string path = dir.Write("secret.wzd", "%H\n$TC_TP1[1]=1\n$TC_TP2[1]='S'\n;c\n$TC_TP3[1]=x\n");
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        // An empty file is enough to take the first name and send the document to secret.1.xml.
        if (nameTaken) dir.Write("secret.xml", "");
        EXPECT_FALSE(ConvertFile(path).converted);
        const std::string partial = dir.File(nameTaken ? "secret.1.xml" : "secret.xml");
        struct stat info {};
        ASSERT_EQ(::stat(partial.c_str(), &info), 0) << partial;
        // The mask 07777 drops the file type bits. The umask may narrow the mode further: with 022
        // the expected mode stays 0600, with 0277 it would be 0400.
        EXPECT_EQ(info.st_mode & 07777, 0600u & ~umask) << partial;
    }
}

// The third line fails. The header and the first value are kept, while the fourth line, valid in
// itself, must not appear because the scan has ended.
TEST(ReaderFailures, PartialDocumentHoldsTheLinesBeforeTheFailure) {
    const sim::TempFolder dir;
    const auto result = ConvertFile(dir.Write("T1.wzd", "%H\n$TC_TP1[1]=1\n$TC_TP2[1]=x\n$TC_TP3[1]=3\n"));
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(xmldom::Document::load(dir.File("T1.xml")).xml(),
              ToolList("<Header>H</Header><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>"));
}

// The document gets its elements in runs: a failure far into a file still
// leaves all lines before it in the partial document, the open ones closed.
TEST(ReaderFailures, PartialDocumentOfALargeFileHoldsEveryLineBeforeTheFailure) {
    const sim::TempFolder dir;
    constexpr int kTools = 3000;
    std::string file;
    // Tool 7, for example, gives $TC_TP1[7]=1, $TC_TP2[7]='A&B<' and $TC_MOP1[7,1]=0. The & and <
    // have to be escaped in the saved XML, or loading it would fail.
    for (int tool = 1; tool <= kTools; ++tool) {
        const std::string at = "[" + std::to_string(tool) + "]=";
        file += "$TC_TP1" + at + "1\n$TC_TP2" + at + "'A&B<'\n$TC_MOP1[" + std::to_string(tool) + ",1]=0\n";
    }
    // The failure comes at $TC_DP3[3000,1], while the group of the last tool's edge is still open
    // with two values in it.
    const std::string edge = "[" + std::to_string(kTools) + ",1]=";
    file += "$TC_DP1" + edge + "1\n$TC_DP2" + edge + "2\n$TC_DP3" + edge + "x\n";
    const auto result = ConvertFile(dir.Write("T1.wzd", file));
    EXPECT_FALSE(result.converted);
    const xmldom::Document partial = xmldom::Document::load(dir.File("T1.xml"));
    EXPECT_EQ(partial.selectNodes("/ToolList/DataElem/TC_TP/TC_TP2").length(), kTools);
    // XPath counts from 1, so DataElem[3000] is the last tool, the one being read when the scan
    // failed.
    EXPECT_EQ(partial.selectSingleNode("/ToolList/DataElem[3000]/TC_TP/TC_TP2").text(), "A&B<");
    EXPECT_EQ(partial.selectSingleNode("/ToolList/DataElem[3000]/DataElem/TC_DP").xml(),
              "<TC_DP><TC_DP1>1</TC_DP1><TC_DP2>2</TC_DP2></TC_DP>");
    EXPECT_EQ(partial.xml(), result.xml);
}

TEST(ReaderFailures, MissingFileFailsToOpenWithTheReasonAndSavesNothing) {
    const sim::TempFolder dir;
    const auto result = ConvertFile(dir.File("missing.wzd"));
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 5000);
    EXPECT_EQ(errors[0].text, "modAsciiToXml.OpenAt: Fehler beim Öffnen von " + dir.File("missing.wzd") +
                                  ": No such file or directory");
    // With no document built, the closing report has this other ending in place of a path.
    EXPECT_EQ(errors[1].text,
              "modAsciiToXml.AsciiToXml: Fehler bei des Wandlung von ASCII nach XML. Es wurde kein "
              "XML-Dokument erzeugt.");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.xml"))) << "nothing was built, nothing is saved";
}

// The file is valid, so the refusal is due to the document alone. Its content has to stay as it
// was, with nothing added.
TEST(ReaderFailures, DocumentThatIsNotEmptyIsRefused) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", "$TC_TP1[1]=1\n");
    const auto trace = test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::parse("<Other/>");
        EXPECT_FALSE(AsciiToXml(path, doc));
        EXPECT_EQ(doc.xml(), "<Other/>");
    });
    const auto errors = trace->Errors(4406);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, 5001);
}

// Exchanging the extension would give the input's own name here, so .xml is appended instead:
// tool.xml leads to tool.xml.xml.
TEST(ReaderFailures, FileNamedXmlIsNotReplacedByItsPartialDocument) {
    const sim::TempFolder dir;
    const std::string bytes = "$TC_TP1[1]=x\n";
    const std::string path = dir.Write("tool.xml", bytes);
    const auto result = ConvertFile(path);
    EXPECT_FALSE(result.converted);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(result.trace->Errors(4406).back().text, kPartialPrefix + path + ".xml");
    EXPECT_TRUE(std::filesystem::exists(path + ".xml"));
}

// What ParseVar, called on its own with a faulty line, traces: the line it
// was given, cut to 200 characters, with what a terminal would act on
// escaped.
TEST(ReaderFailures, ParseVarOnItsOwnNamesItsLineAsMessagesShowIt) {
    const std::string longLine = "$TC_TP1[1]=" + std::string(5000, 'x');
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {longLine, longLine.substr(0, 200) + "..."},
        {"$TC_TP1[1]=\xC3\x1B\xC2\x9B", "$TC_TP1[1]=\\xC3\\x1B\\u009B"},
    };
    for (const auto& c : cases) {
        const auto trace = test::RunWithSimHost([&] {
            std::string name;
            int16_t number = 0;
            int16_t first = 0;
            int16_t second = 0;
            VarValue value;
            EXPECT_FALSE(ParseVar(c.line, name, number, first, second, value));
        });
        const auto errors = trace->Errors(4406);
        // Called without the scan around it, ParseVar knows no line number to add, and no closing
        // 5002 report follows.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, "modAsciiToXml.ParseVar:Fehler in Zeile: " + c.shown);
    }
}

// Every name beside the file taken: nothing is written, and the failure
// says so.
TEST(ReaderFailures, PartialDocumentThatCannotBeSavedStillFails) {
    const sim::TempFolder dir;
    std::filesystem::create_directory(dir.File("tool.xml"));
    // Folders take names just as files do. With tool.xml and tool.1.xml to tool.99.xml gone, the
    // reader has to give up; if it tried higher numbers, this bound would have to grow with it.
    for (int n = 1; n <= 99; ++n) std::filesystem::create_directory(dir.File("tool." + std::to_string(n) + ".xml"));
    const auto result = ConvertFile(dir.Write("tool.wzd", "$TC_TP1[1]=x\n"));
    EXPECT_FALSE(result.converted);
    const auto errors = result.trace->Errors(4406);
    EXPECT_EQ(errors.back().code, 5002);
    EXPECT_TRUE(
        errors.back().text.ends_with("kann nicht gespeichert werden: kein freier Name neben " + dir.File("tool.xml")))
        << errors.back().text;
    // The 100 folders and tool.wzd make 101 entries, so no temporary file was left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              101);
}

TEST(ReaderFailures, NoTraceServiceFailsWithoutThrowing) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", "$TC_TP1[1]=x\n");
    sim::RunOnFreshThread([&] {
        // Without a host factory there is nothing to report to, and the return value is the one
        // sign of failure. The two calls cover a line that fails after opening and a file that
        // cannot be opened.
        host::InstallHostFactory(nullptr);
        EXPECT_FALSE(AsciiToXml(path, xmldom::Document::create()));
        EXPECT_FALSE(AsciiToXml(dir.File("missing.wzd"), xmldom::Document::create()));
    });
}

}  // namespace
}  // namespace kestwick
