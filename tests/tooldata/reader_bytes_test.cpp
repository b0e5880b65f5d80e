// The reader given bytes already read from a file: it converts them exactly
// as it converts the file itself (document, trace, partial document beside
// the file), and never reads the file named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ToolDataFiles.h"
#include "tooldata/BlockReader.h"

namespace kestwick {
namespace {

using test::ReadBytes;

struct Outcome {
    bool converted = false;
    std::string xml;
    std::vector<std::string> trace;
    bool partialSaved = false;
};

// Converts the bytes through the file at path or given directly, and
// removes a partial document so that the next run starts alike.
Outcome Convert(const std::string& path, const std::string& bytes, bool given, std::uint64_t maxFileBytes) {
    Outcome outcome;
    const auto trace = test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::create();
        const AsciiConversion how{maxFileBytes, true};
        outcome.converted = given ? ConvertAsciiBytes(path, bytes, doc, how) : ConvertAsciiFile(path, doc, how);
        outcome.xml = doc.xml();
    });
    for (const auto& entry : trace->Entries()) outcome.trace.push_back(sim::SimTraceService::Format(entry));
    outcome.partialSaved = std::filesystem::remove(PartialDocumentPath(path));
    return outcome;
}

struct BytesCase {
    const char* name;
    std::string bytes;
    std::uint64_t maxFileBytes = kMaxToolDataFileBytes;
};

class ReaderOfBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ReaderOfBytes, ConvertsAsTheFileIsConverted) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", GetParam().bytes);
    const Outcome fromFile = Convert(path, GetParam().bytes, false, GetParam().maxFileBytes);
    const Outcome fromBytes = Convert(path, GetParam().bytes, true, GetParam().maxFileBytes);
    EXPECT_EQ(fromBytes.converted, fromFile.converted);
    EXPECT_EQ(fromBytes.xml, fromFile.xml);
    EXPECT_EQ(fromBytes.trace, fromFile.trace);
    EXPECT_EQ(fromBytes.partialSaved, fromFile.partialSaved);
}

// A line that crosses the end of a 64 KiB block, after a comment that
// fills the block but for a few bytes.
const std::string kAcrossBlocks = ";" + std::string(64 * 1024 - 8, 'c') + "\n$TC_TP2[1]=\"LONG\"\n";

INSTANTIATE_TEST_SUITE_P(
    Contents, ReaderOfBytes,
    ::testing::Values(BytesCase{"Typical", "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_TP2[1]=\"T9\"\r\n$TC_DP3[1,1]=12.5\r\n"},
                      BytesCase{"Windows1252AndTabs", "$TC_TP2[1]=\"B\xF6hrer\"\t\n;caf\xE9\n"},
                      BytesCase{"FailingLine", "$TC_TP1[1]=1\n$TC_TP3[1]=x\n"},
                      BytesCase{"NoFinalLineEnd", "$TC_TP1[1]=1\n$TC_TP3[1]=2"}, BytesCase{"Empty", ""},
                      BytesCase{"AcrossBlocks", kAcrossBlocks},
                      // Held whole in one block it would be a line; read as a
                      // file is, it is too long.
                      BytesCase{"LineOverOneMebibyte",
                                "$TC_TP2[1]='" + std::string(BlockReader::kMaxLineBytes, 'x') + "'\n"},
                      BytesCase{"OverTheLimit", "$TC_TP1[1]=1\n", 12}, BytesCase{"AtTheLimit", "$TC_TP1[1]=1\n", 13}),
    [](const ::testing::TestParamInfo<BytesCase>& testCase) { return std::string(testCase.param.name); });

// What was read is what is converted: the file may have changed since.
TEST(ReaderOfBytes, NeverReadsTheFileNamed) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", "$TC_TP3[1]=kaputt\n");
    const Outcome outcome = Convert(path, "$TC_TP1[1]=1\n", true, kMaxToolDataFileBytes);
    EXPECT_TRUE(outcome.converted);
    EXPECT_EQ(outcome.xml, test::ToolList("<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>"));
    EXPECT_EQ(ReadBytes(path), "$TC_TP3[1]=kaputt\n");
    EXPECT_TRUE(Convert(dir.File("missing.wzd"), "$TC_TP1[1]=1\n", true, kMaxToolDataFileBytes).converted);
}

}  // namespace
}  // namespace kestwick
