// File to document to file: the reader and the export together keep every
// value, including all bytes of Windows-1252 a value can hold.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ToolDataFiles.h"
#include "tooldata/ModXML2ASCII.h"

namespace kestwick {
namespace {

using test::ReadBytes;

// The bytes a quoted value can hold: all but the control characters, which
// fail their line.
std::string ValueBytes(int from, int to) {
    std::string bytes;
    // The counter is an int because a char could not count past 0xFF, and the loop for the upper
    // half would not end.
    for (int byte = from; byte <= to; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// A file in the export's own form, two tools with edges.
std::string ExportedForm() {
    // Each line must already be as the export writes it, with double quotes and numbers in their
    // shortest form, or the comparison byte for byte would fail. The reader skips $TC_MPP lines,
    // so the last line can come back only because the export writes it on its own.
    const std::string lines[] = {
        "CHANDATA(1)",
        "$TC_TP1[1]=1",
        "$TC_TP2[1]=\"" + ValueBytes(0x20, 0x7F) + "\"",
        "$TC_TP21[1]=\"" + ValueBytes(0x80, 0xFF) + "\"",
        "$TC_TP3[1]=120.5",
        "$TC_TP8[1]=2",
        "$TC_DP1[1,1]=200",
        "$TC_DP3[1,1]=-0.25",
        "$TC_MOP2[1,1]=15",
        "$TC_DP1[1,2]=1E+15",
        "$TC_TP1[2]=7",
        "$TC_TP2[2]=\"A;B,C[1]\"",
        "$TC_DP1[2,1]=3",
        "$TC_MPP6[0,0]=1",
    };
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

struct RoundTrip {
    bool converted = false;
    // The tests expect 0 from a successful export, so the start value cannot pass for one.
    int32_t exported = -1;
    std::string documentXml;
    std::string exportedBytes;
    std::string rereadXml;
};

RoundTrip FileToDocumentToFile(const std::string& bytes, const char* locale) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", bytes);
    RoundTrip trip;
    test::RunWithSimHost([&] {
        // The locale must hold for the reading, the export and the second reading alike, since all
        // three turn numbers into text or back.
        const test::ThreadLocale numbers(locale);
        const xmldom::Document doc = xmldom::Document::create();
        trip.converted = AsciiToXml(path, doc);
        trip.documentXml = doc.xml();
        xmldom::Element tool = doc.documentElement();
        std::string fileName;
        // The export picks the file's name and hands it back in fileName, which the steps below
        // use to find the file.
        trip.exported = XML2ASCII(dir.Path(), tool, fileName);
        trip.exportedBytes = ReadBytes(fileName);
        const xmldom::Document reread = xmldom::Document::create();
        EXPECT_TRUE(AsciiToXml(fileName, reread));
        trip.rereadXml = reread.xml();
    });
    return trip;
}

TEST(RoundTrip, ExportedFileComesBackByteForByte) {
    const std::string bytes = ExportedForm();
    const RoundTrip trip = FileToDocumentToFile(bytes, "C");
    EXPECT_TRUE(trip.converted);
    EXPECT_EQ(trip.exported, 0);
    EXPECT_EQ(trip.exportedBytes, bytes);
    EXPECT_EQ(trip.rereadXml, trip.documentXml);
}

TEST(RoundTrip, DecimalCommaLocaleKeepsEveryValue) {
    ASSERT_TRUE(test::ThreadLocale(test::kGermanLocale).Installed());
    const RoundTrip trip = FileToDocumentToFile(ExportedForm(), test::kGermanLocale);
    EXPECT_TRUE(trip.converted);
    EXPECT_EQ(trip.exported, 0);
    // The export writes the comma as well, so its bytes differ from the point numbers of the
    // input. What must agree is the document before the export and the one read from its file.
    EXPECT_NE(trip.documentXml.find("<TC_DP3>-0,25</TC_DP3>"), std::string::npos);
    EXPECT_NE(trip.exportedBytes.find("$TC_TP3[1]=120,5\r\n"), std::string::npos);
    EXPECT_EQ(trip.rereadXml, trip.documentXml);
}

// The reader puts $Other1 and $Comment2 into groups named like its own text
// elements; they are groups like any other, and come back.
TEST(RoundTrip, GroupsNamedLikeTextElementsComeBack) {
    const std::string bytes = "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_TP2[1]=\"T\"\r\n$Other1[1]=5\r\n$Comment2[1]=6\r\n";
    const RoundTrip trip = FileToDocumentToFile(bytes, "C");
    EXPECT_TRUE(trip.converted);
    EXPECT_EQ(trip.exported, 0);
    EXPECT_NE(trip.exportedBytes.find("$Other1[1]=5\r\n"), std::string::npos) << trip.exportedBytes;
    EXPECT_NE(trip.exportedBytes.find("$Comment2[1]=6\r\n"), std::string::npos) << trip.exportedBytes;
    EXPECT_EQ(trip.rereadXml, trip.documentXml);
}

}  // namespace
}  // namespace kestwick
