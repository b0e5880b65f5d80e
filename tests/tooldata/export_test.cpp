// The ASCII export of a tool: the lines it writes for a document, its file
// names and traces, and its failures.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ToolDataFiles.h"
#include "tooldata/ModXML2ASCII.h"

namespace kestwick {
namespace {

using test::ReadBytes;
using ::testing::StartsWith;

// The result of one export, for tests to check once the simulated host has ended. It keeps strings
// and the trace rather than the document or its nodes, because those live only inside the callback
// that runs the export. A result of 0 means success, otherwise it is the reportNo of the error the
// export traced.
struct Export {
    int32_t result = 0;
    std::string fileName;
    // Whether the export cleared the caller's element. An element that was empty before the call
    // also reads as released, so the flag says something only when the path selected one.
    bool released = false;
    // Taken before the export runs, since afterwards the element may be empty and have no XML to
    // give.
    std::string elementXml;
    std::shared_ptr<sim::SimTraceService> trace;
};

// Exports the element the path selects from the document, after setting
// the text of its TC_TP2 elements when one is given (a host can set texts
// that no XML text can carry).
Export ExportDocument(const std::string& directory, const std::string& xml, const char* select = "//DataElem",
                      const std::string& tp2Text = {}) {
    Export out;
    // RunWithSimHost hands the trace back as its return value, while the callback fills the other
    // fields through the captured reference. The trace is therefore set last and must not be read
    // inside the callback.
    out.trace = test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::parse(xml);
        // An empty text means that the values stay as parsed, so this helper cannot be used to set
        // an empty value. Otherwise the same text goes into every TC_TP2 at whatever depth, and
        // the change must come before the export reads the document.
        if (!tp2Text.empty()) {
            const xmldom::NodeList values = doc.selectNodes("//TC_TP2");
            for (std::size_t i = 0; i < values.length(); ++i) values.item(i).setText(tp2Text);
        }
        xmldom::Element element = doc.selectSingleNode(select).asElement();
        // The check is needed for paths that select nothing. The empty element still goes to the
        // export, which has to report it.
        if (element) out.elementXml = element.xml();
        out.result = XML2ASCII(directory, element, out.fileName);
        out.released = !element;
    });
    return out;
}

// Ends each line with CR LF, the last one too, so Lines({"CHANDATA(1)"}) is 11 + 2 = 13 bytes. The
// lines are C strings, so an expected line cannot hold a NUL byte.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string bytes;
    for (const char* line : lines) bytes += std::string(line) + "\r\n";
    return bytes;
}

// A tool with index 1 that stands at place 3 of magazine 1 and has one edge, the nested DataElem,
// also with index 1. The element names carry over into the lines: values of the tool get one
// subscript, as in $TC_TP1[1], and values of the edge get two, tool then edge, as in $TC_DP1[1,1].
constexpr const char* kExampleTool =
    "<ToolList dataFormat=\"krn510a\"><DataElem Index=\"1\" Mag=\"1\" Place=\"3\">"
    "<TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL_8</TC_TP2><TC_TP8>2</TC_TP8></TC_TP>"
    "<DataElem Index=\"1\"><TC_DP><TC_DP1>200</TC_DP1></TC_DP><TC_MOP><TC_MOP2>15</TC_MOP2></TC_MOP></DataElem>"
    "</DataElem></ToolList>";

// The closing $TC_MPP6 line takes its subscripts from Mag and Place and its value from the tool's
// Index, hence [1,3]=1. TC_TP2 is text and stands in quotes, the numbers do not.
const std::string kExampleLines = Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_TP2[1]=\"DRILL_8\"", "$TC_TP8[1]=2",
                                         "$TC_DP1[1,1]=200", "$TC_MOP2[1,1]=15", "$TC_MPP6[1,3]=1"});

// Whether the path is one of the export's names in the folder: "Tool", 001
// to 099, ".wzd".
bool IsExportName(const std::string& path, const std::string& folder) {
    // The parent folder is compared as a path, element by element, so the folder has to be given
    // without a trailing slash to match.
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    // The length is 4 for "Tool", 3 for the digits and 4 for ".wzd". Together with the prefix and
    // suffix checks it makes sure that the three characters cut out below are exactly what stands
    // between them.
    if (file.parent_path() != folder || name.size() != 11 || !name.starts_with("Tool") || !name.ends_with(".wzd")) {
        return false;
    }
    const std::string digits = name.substr(4, 3);
    // The digits are checked before std::stoi sees them, because stoi throws on letters and
    // accepts a sign: "Tool+12.wzd" would otherwise pass as 12. The range then refuses 000 and 100
    // upwards.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(digits) >= 1 && std::stoi(digits) <= 99;
}

TEST(Export, ExampleToolGivesItsLines) {
    const sim::TempFolder dir;
    const Export done = ExportDocument(dir.Path(), kExampleTool);
    EXPECT_EQ(done.result, 0);
    EXPECT_TRUE(IsExportName(done.fileName, dir.Path())) << done.fileName;
    EXPECT_EQ(ReadBytes(done.fileName), kExampleLines);
    EXPECT_TRUE(done.released);
    EXPECT_TRUE(done.trace->Errors().empty());
}

// The LF and the CR each come out as one blank, so the text stays inside its quotes. Written as it
// stands, the part after the LF would be a line of its own and would assign a magazine place.
TEST(Export, LineBreaksInsideAValueCannotStartALineOfTheirOwn) {
    const sim::TempFolder dir;
    const Export done = ExportDocument(dir.Path(),
                                       "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP2>A\n$TC_MPP6[9,9]=9\r</TC_TP2>"
                                       "</TC_TP></DataElem></ToolList>");
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(ReadBytes(done.fileName), Lines({"CHANDATA(1)", "$TC_TP2[1]=\"A $TC_MPP6[9,9]=9 \"", "$TC_MPP6[0,0]=1"}));
}

// The path selects a value deep inside the edge, yet the lines are those of the full example. The
// export goes by the document the element belongs to, not by the part below the element.
TEST(Export, AnyElementOfTheDocumentExportsTheWholeTool) {
    const sim::TempFolder dir;
    const Export done = ExportDocument(dir.Path(), kExampleTool, "//TC_MOP2");
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(ReadBytes(done.fileName), kExampleLines);
}

// The vector is compared as a whole, so the test pins the order and also fails on an additional
// line: first the XML of the element as passed in, then the name of the file. This makes both
// traces depend on the element's XML being read before the call.
TEST(Export, TracesEntryAndFileNameWithoutAskingWhetherTracingIsOn) {
    const sim::TempFolder dir;
    Export done;
    done.trace = test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::parse(kExampleTool);
        xmldom::Element element = doc.documentElement();
        done.elementXml = element.xml();
        done.result = XML2ASCII(dir.Path(), element, done.fileName);
    });
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.trace->IsOnCalls(), 0);
    EXPECT_EQ(done.trace->Lines(4407),
              (std::vector<std::string>{"XML2ASCII.XML2ASCII() Data: (" + done.elementXml + ")",
                                        "XML2ASCII.Export2FileComplete() Dateiname: (" + done.fileName + ")"}));
}

// Cuts the three digits in front of ".wzd", so a path ending in Tool042.wzd gives "042". A failed
// export leaves an empty name, for which the subtraction wraps round and substr throws.
std::string NumberOf(const std::string& fileName) { return fileName.substr(fileName.size() - 7, 3); }

// One counter for the process: a thread's exports go on from where the
// last export of any thread stopped, round the 99 names.
TEST(Export, FileNumbersRunRoundThe99NamesOnceForTheProcess) {
    const sim::TempFolder dir;
    std::vector<std::string> numbers;
    test::RunWithSimHost([&] {
        const xmldom::Document doc = xmldom::Document::parse(kExampleTool);
        // One export more than there are names, so the last has to take a name again. The file
        // under it is only moments old, but it is this process's own and its report is over.
        for (int i = 0; i < 100; ++i) {
            xmldom::Element element = doc.documentElement();
            std::string fileName;
            ASSERT_EQ(XML2ASCII(dir.Path(), element, fileName), 0);
            numbers.push_back(NumberOf(fileName));
        }
    });
    // The ASSERT_EQ inside the callback leaves only the callback, not the test. This check stops
    // the test when an export failed, before the indexes below run past the end.
    ASSERT_EQ(numbers.size(), 100u);
    for (std::size_t i = 1; i < 99; ++i) {
        // Neighbours are compared because the first number depends on what this process exported
        // before. The formula steps from 98 to 99 (98 % 99 + 1) and from 99 to 1 (99 % 99 + 1),
        // and it cannot give 0.
        EXPECT_EQ(std::stoi(numbers[i]), std::stoi(numbers[i - 1]) % 99 + 1) << i;
    }
    EXPECT_EQ(numbers[99], numbers[0]) << "the 100th export takes the first one's name again";
    // 100 exports leave 99 entries: the last one replaced a file instead of adding one, and no
    // temporary file was left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              99);
    const Export next = ExportDocument(dir.Path(), kExampleTool);
    EXPECT_EQ(std::stoi(NumberOf(next.fileName)), std::stoi(numbers[99]) % 99 + 1) << "a new thread goes on";
}

// Two threads exporting at once never take one name.
TEST(Export, ThreadsExportingAtOnceTakeNamesOfTheirOwn) {
    const sim::TempFolder dir;
    // Both threads together take 80 names, fewer than the 99 there are, so neither has to use a
    // name again. From 50 each the names would run out and the count of distinct names below could
    // no longer hold.
    constexpr int kEach = 40;
    // Each thread appends to a vector of its own, so no lock is needed. The vectors are read only
    // after both threads have been joined.
    std::vector<std::string> names[2];
    std::vector<std::thread> threads;
    for (auto& taken : names) {
        threads.emplace_back([&dir, &taken] {
            test::RunWithSimHost([&] {
                const xmldom::Document doc = xmldom::Document::parse(kExampleTool);
                for (int i = 0; i < kEach; ++i) {
                    xmldom::Element element = doc.documentElement();
                    std::string fileName;
                    // A failed export is simply not recorded. It shows up below as too few
                    // distinct names.
                    if (XML2ASCII(dir.Path(), element, fileName) == 0) taken.push_back(fileName);
                }
            });
        });
    }
    for (std::thread& thread : threads) thread.join();
    // A name that both threads took, or one thread took twice, falls together in the set and
    // leaves fewer than 80. Reading the files afterwards shows that no export wrote into another's
    // file.
    std::set<std::string> distinct(names[0].begin(), names[0].end());
    distinct.insert(names[1].begin(), names[1].end());
    EXPECT_EQ(distinct.size(), 2 * std::size_t{kEach});
    for (const std::string& name : distinct) EXPECT_EQ(ReadBytes(name), kExampleLines) << name;
}

// One document and the exact file it must give. The name becomes part of the test's name, so
// googletest requires it to be unique and made of letters, digits and underscores.
struct LinesCase {
    const char* name;
    std::string tool;  // the content of ToolList
    std::string lines;
};

class ExportLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ExportLines, AreWritten) {
    const sim::TempFolder dir;
    const Export done =
        ExportDocument(dir.Path(), "<ToolList dataFormat=\"krn510a\">" + GetParam().tool + "</ToolList>");
    EXPECT_EQ(done.result, 0);
    // The comparison is by bytes, not by characters, since the file is not UTF-8. The three bytes
    // of the euro sign come out as the single byte 80, and a Greek omega, which has no byte in
    // that character set, as a question mark.
    EXPECT_EQ(ReadBytes(done.fileName), GetParam().lines);
}

// A data element nested in a tool is an edge, and one nested in an edge still counts under the
// tool: 4 inside 3 inside tool 1 gives [1,4], with never more than two subscripts. A data element
// inside a group or a value starts a tool of its own, so 7 inside a value gives [7] and its edge 2
// gives [7,2]. The closing line names the first tool of the document, with [0,0] where Mag is
// missing or no number.
INSTANTIATE_TEST_SUITE_P(
    Tools, ExportLines,
    ::testing::Values(
        LinesCase{"NoMagazinePlace", "<DataElem Index=\"4\" Mag=\"x\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[4]=1", "$TC_MPP6[0,0]=4"})},
        LinesCase{"GroupsAfterTheFirstEdgeAreNotWritten",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP>"
                  "<DataElem Index=\"1\"><TC_DP><TC_DP1>2</TC_DP1></TC_DP></DataElem>"
                  "<TC_MOP><TC_MOP1>9</TC_MOP1></TC_MOP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_DP1[1,1]=2", "$TC_MPP6[0,0]=1"})},
        LinesCase{"GroupsOfOneNameAreEachWrittenOnceInOrder",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP><TC_DP><TC_DP1>2</TC_DP1></TC_DP>"
                  "<TC_TP><TC_TP3>3</TC_TP3></TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_DP1[1]=2", "$TC_TP3[1]=3", "$TC_MPP6[0,0]=1"})},
        LinesCase{"ValuesOfOneNameAreWrittenOnceWithTheFirstText",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1><TC_TP3>3</TC_TP3><TC_TP1>2</TC_TP1></TC_TP>"
                  "</DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_TP3[1]=3", "$TC_MPP6[0,0]=1"})},
        // Data elements inside a value are written on their own, not as the
        // value's text as well: the file stays proportional to the document.
        LinesCase{"DataElementInsideAValueIsNoPartOfItsText",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP2>a<DataElem Index=\"2\"><TC_DP><TC_DP1>b</TC_DP1></TC_DP>"
                  "</DataElem>c</TC_TP2></TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP2[1]=\"ac\"", "$TC_DP1[2]=b", "$TC_MPP6[0,0]=1"})},
        // A data element inside a value is a tool of its own; an edge after
        // it still belongs to the tool around both.
        LinesCase{"EdgeAfterADataElementInsideAValue",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP2><DataElem Index=\"7\"><TC_TP><TC_TP1>7</TC_TP1></TC_TP>"
                  "<DataElem Index=\"2\"><TC_DP><TC_DP1>72</TC_DP1></TC_DP></DataElem></DataElem></TC_TP2></TC_TP>"
                  "<DataElem Index=\"3\"><TC_DP><TC_DP1>13</TC_DP1></TC_DP>"
                  "<DataElem Index=\"4\"><TC_DP><TC_DP1>134</TC_DP1></TC_DP></DataElem></DataElem></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP2[1]=\"\"", "$TC_TP1[7]=7", "$TC_DP1[7,2]=72", "$TC_DP1[1,3]=13",
                         "$TC_DP1[1,4]=134", "$TC_MPP6[0,0]=1"})},
        // Data elements inside skipped groups, groups named like text
        // elements, values and children after the groups are tools of their
        // own, in document order; a value named DataElem is also a value of
        // its group.
        LinesCase{"DataElementsWhereverTheyStand",
                  "<DataElem Index=\"1\"><FIX_TEXT><DataElem Index=\"2\"><TC_TP><TC_TP1>2</TC_TP1></TC_TP></DataElem>"
                  "</FIX_TEXT><Comment><DataElem Index=\"3\"><TC_TP><TC_TP1>3</TC_TP1></TC_TP></DataElem></Comment>"
                  "<TC_TP><DataElem Index=\"4\"><TC_TP><TC_TP1>4</TC_TP1></TC_TP></DataElem><TC_TP1>1</TC_TP1></TC_TP>"
                  "<dataelem><DataElem Index=\"5\"><TC_DP><TC_DP1>5</TC_DP1></TC_DP></DataElem></dataelem>"
                  "<TC_MOP><DataElem Index=\"6\"/></TC_MOP></DataElem>",
                  Lines({"CHANDATA(1)", "$DataElem[1]=3", "$DataElem[1]=4", "$TC_TP1[1]=1", "$TC_TP1[2]=2",
                         "$TC_TP1[3]=3", "$TC_TP1[4]=4", "$TC_DP1[5]=5", "$TC_MPP6[0,0]=1"})},
        LinesCase{"IdentifiersQuotedEmptyValuesAsTheyStand",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP21>X</TC_TP21><tc_tp2/><TC_TP3/><TC_TP4>120,5</TC_TP4>"
                  "</TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP21[1]=\"X\"", "$tc_tp2[1]=\"\"", "$TC_TP3[1]=", "$TC_TP4[1]=120,5",
                         "$TC_MPP6[0,0]=1"})},
        LinesCase{"ValueTextIsAllTextBelowTheElement",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP3>1<b>2<c>3</c></b><![CDATA[4]]></TC_TP3></TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP3[1]=1234", "$TC_MPP6[0,0]=1"})},
        LinesCase{"FixedTextsSkipped",
                  "<DataElem Index=\"1\"><FIX_TEXT><TC_X1>1</TC_X1></FIX_TEXT>"
                  "<TC_TP><FIX_TEXT>a</FIX_TEXT><TC_TP1>1</TC_TP1></TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_MPP6[0,0]=1"})},
        LinesCase{"TextElementsOfTheReaderSkipped",
                  "<DataElem Index=\"1\"><Comment>c</Comment>text<TC_TP><TC_TP1>1</TC_TP1><Other>M30</Other>"
                  "<Header>H</Header></TC_TP><Other/></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_MPP6[0,0]=1"})},
        // $Other1[1]=5 and $Comment2[1,1]=6 read into groups of those names.
        LinesCase{"GroupsNamedLikeTextElements",
                  "<DataElem Index=\"1\"><Other><Other1>5</Other1></Other><Header><Header3>H</Header3></Header>"
                  "<DataElem Index=\"1\"><Comment><Comment2>6</Comment2><Other>M30</Other></Comment></DataElem>"
                  "</DataElem>",
                  Lines({"CHANDATA(1)", "$Other1[1]=5", "$Header3[1]=H", "$Comment2[1,1]=6", "$TC_MPP6[0,0]=1"})},
        // An edge's Index is written as the reader reads it back.
        LinesCase{"EdgeIndexAsANumber",
                  "<DataElem Index=\"1\"><DataElem Index=\" +7 \"><TC_DP><TC_DP1>1</TC_DP1></TC_DP></DataElem>"
                  "<DataElem Index=\"-32768\"><TC_DP><TC_DP1>2</TC_DP1></TC_DP></DataElem></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_DP1[1,7]=1", "$TC_DP1[1,-32768]=2", "$TC_MPP6[0,0]=1"})},
        LinesCase{"EachToolUnderItsOwnIndex",
                  "<DataElem Index=\"1\" Mag=\"2\" Place=\"5\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP>"
                  "<DataElem Index=\"1\"><TC_DP><TC_DP1>10</TC_DP1></TC_DP></DataElem></DataElem>"
                  "<DataElem Index=\"2\"><TC_TP><TC_TP1>2</TC_TP1></TC_TP>"
                  "<DataElem Index=\"3\"><TC_DP><TC_DP1>20</TC_DP1></TC_DP></DataElem></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP1[1]=1", "$TC_DP1[1,1]=10", "$TC_TP1[2]=2", "$TC_DP1[2,3]=20",
                         "$TC_MPP6[2,5]=1"})},
        LinesCase{"WindowsCharacters",
                  "<DataElem Index=\"1\"><TC_TP><TC_TP2>\xE2\x82\xAC\xC3\xA4\xC5\xB8\xC2\x81 \xCE\xA9</TC_TP2>"
                  "</TC_TP></DataElem>",
                  Lines({"CHANDATA(1)", "$TC_TP2[1]=\"\x80\xE4\x9F\x81 ?\"", "$TC_MPP6[0,0]=1"})}),
    [](const ::testing::TestParamInfo<LinesCase>& testCase) { return std::string(testCase.param.name); });

// A document the export must refuse. Three numbers belong to a failure and must not be mixed up:
// the code, 10 for each of these cases, the reportNo that the export returns, and the number kept
// here, which stands in brackets at the end of the text.
struct FailureCase {
    const char* name;
    std::string document;
    int32_t number;       // of the failure, at the end of the report's text
    std::string tp2Text;  // set as the text of TC_TP2 elements
};

class ExportFailures : public ::testing::TestWithParam<FailureCase> {};

// A failed export leaves no file under the name the host computer would be
// told, nor a temporary file beside it.
TEST_P(ExportFailures, ReportCode10KeepTheElementAndLeaveNoFile) {
    const sim::TempFolder dir;
    // The path selects the root element, which exists even in the document without a DataElem.
    // With the default path that case would pass an empty element, and the check below that the
    // element is kept would fail.
    const Export done = ExportDocument(dir.Path(), GetParam().document, "/*", GetParam().tp2Text);
    const auto errors = done.trace->Errors(4407);
    // Stops the test here when there is no report, because the lines below read the first entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 10);
    EXPECT_EQ(done.result, errors[0].reportNo);
    EXPECT_TRUE(errors[0].text.starts_with("XML2ASCII.XML2ASCII "));
    EXPECT_TRUE(errors[0].text.ends_with(" (" + std::to_string(GetParam().number) + ")")) << errors[0].text;
    EXPECT_FALSE(done.released);
    // The folder was created empty for this case, so a single leftover entry, whatever its name,
    // fails the test.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Values the reader would refuse: control characters other than TAB, CR
// and LF (written as blanks), lines over 1 MiB, and subscripts that are no
// 16-bit number.
const std::string kLongValue(std::size_t{1024} * 1024, 'x');
// The index goes into the attribute unescaped, so it must not hold a quote, an ampersand or a
// less-than sign. The tool around the edge is valid, which leaves the edge's index as the one
// reason to fail.
std::string EdgeIndexed(const std::string& index) {
    return "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP><DataElem Index=\"" + index +
           "\"><TC_DP><TC_DP1>1</TC_DP1></TC_DP></DataElem></DataElem></ToolList>";
}
// The single TC_TP2 is there to be overwritten through tp2Text. Its "x" is a placeholder, but the
// element must exist, or there would be nothing to set the text on.
constexpr const char* kOneValue =
    "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP2>x</TC_TP2></TC_TP></DataElem></ToolList>";

// An Index that cannot be read as a decimal number, be it "x", empty, hexadecimal or missing,
// gives 13, and a number outside 16 bits gives 6. 32768 is the first value above the range, while
// -32768 is still written by the edge case further up. The long value is exactly 1 MiB, so the
// name, the subscript and the quotes around it push its line over the limit.
INSTANTIATE_TEST_SUITE_P(
    Documents, ExportFailures,
    ::testing::Values(FailureCase{"IndexThatIsNoNumber", "<ToolList><DataElem Index=\"x\"/></ToolList>", 13, ""},
                      FailureCase{"IndexOutOfRange", "<ToolList><DataElem Index=\"40000\"/></ToolList>", 6, ""},
                      FailureCase{"EdgeIndexOutOfRange", EdgeIndexed("32768"), 6, ""},
                      FailureCase{"EdgeIndexFarOutOfRange", EdgeIndexed("70000"), 6, ""},
                      FailureCase{"EdgeIndexEmpty", EdgeIndexed(""), 13, ""},
                      FailureCase{"EdgeIndexInHexadecimal", EdgeIndexed("0x10"), 13, ""},
                      FailureCase{"EdgeWithoutIndex",
                                  "<ToolList><DataElem Index=\"1\"><DataElem><TC_DP><TC_DP1>1</TC_DP1></TC_DP>"
                                  "</DataElem></DataElem></ToolList>",
                                  13, ""},
                      FailureCase{"NoDataElement", "<ToolList><TC_TP/></ToolList>", 91, ""},
                      FailureCase{"ControlCharacter", kOneValue, 5, "A\x1B[2J"},
                      FailureCase{"StartOfHeading", kOneValue, 5, "A\x01B"},
                      FailureCase{"LineOverOneMiB", kOneValue, 5, kLongValue}),
    [](const ::testing::TestParamInfo<FailureCase>& testCase) { return std::string(testCase.param.name); });

// Lines of printable ASCII are written as they are, any other byte makes
// its line converted or refused: a byte of each kind at each place of a
// value, across the words and the rest the check reads.
TEST(Export, EveryPlaceOfALineIsCheckedForBytesOutsidePrintableAscii) {
    struct Kind {
        std::string byte;
        std::string written;  // nothing: the line is refused
    };
    // The bytes sit at the borders of the ranges: 1F is the last control character, the blank and
    // the tilde are the first and last printable ones. TAB and 7F are written unchanged although
    // they are not printable, LF becomes a blank, and the two bytes of the e with acute accent
    // become the one byte E9.
    const Kind kinds[] = {{"\x01", ""},     {"\x1F", ""},         {"\t", "\t"}, {"\n", " "},
                          {"\x7F", "\x7F"}, {"\xC3\xA9", "\xE9"}, {" ", " "},   {"~", "~"}};
    for (const Kind& kind : kinds) {
        // 21 places: before, between and after the 20 letters. The value starts behind the 12
        // bytes of $TC_TP2[1]=" and so the byte moves through offsets 12 to 32 of the line, which
        // covers each position within an eight-byte word at least twice.
        for (std::size_t at = 0; at <= 20; ++at) {
            // A new folder for each place keeps the 168 exports of this test from running out of
            // free names and taking old ones again.
            const sim::TempFolder dir;
            std::string value(20, 'x');
            value.insert(at, kind.byte);
            const Export done = ExportDocument(dir.Path(), kOneValue, "//DataElem", value);
            if (kind.written.empty()) {
                EXPECT_NE(done.result, 0) << at;
                continue;
            }
            // The expected value has the written byte at the same index, which holds because the
            // letters before it are one byte each both in the document and in the file.
            std::string written(20, 'x');
            written.insert(at, kind.written);
            const std::string line = "$TC_TP2[1]=\"" + written + "\"";
            EXPECT_EQ(ReadBytes(done.fileName), Lines({"CHANDATA(1)", line.c_str(), "$TC_MPP6[0,0]=1"})) << at;
        }
    }
}

// Values that are converted count by their converted bytes: two-byte
// characters of UTF-8 are one byte each in the file.
TEST(Export, ConvertedLinesAreMeasuredInTheirWrittenBytes) {
    // 1048476 characters are 2096952 bytes of UTF-8, about twice the limit, but one byte each in
    // the file. With the 13 bytes of $TC_TP2[1]="" the line has 1048489 bytes and fits below
    // 1048576. The 200 letters added at the end make it 1048689, which is refused.
    const std::size_t limit = std::size_t{1024} * 1024;
    std::string fits;
    for (std::size_t i = 0; i < limit - 100; ++i) fits += "\xC3\xA9";
    const sim::TempFolder dir;
    const Export written = ExportDocument(dir.Path(), kOneValue, "//DataElem", fits);
    EXPECT_EQ(written.result, 0);
    // The file holds nothing but the long line and the two fixed ones, so its size is the number
    // of characters plus the length of the rest, line ends included.
    EXPECT_EQ(std::filesystem::file_size(written.fileName),
              limit - 100 + std::string("$TC_TP2[1]=\"\"\r\n").size() +
                  std::string("CHANDATA(1)\r\n$TC_MPP6[0,0]=1\r\n").size());
    const Export refused = ExportDocument(dir.Path(), kOneValue, "//DataElem", fits + std::string(200, 'x'));
    EXPECT_NE(refused.result, 0);
}

// A refused line is named by the part before its equals sign, so the control character does not
// get into the report. A refused index is quoted as it stands in the document, which lets the
// reader find the element.
TEST(ExportFailures, RefusedLineOrIndexIsNamedInTheReport) {
    const sim::TempFolder dir;
    const Export control = ExportDocument(dir.Path(), kOneValue, "//DataElem", "A\x07");
    ASSERT_EQ(control.trace->Errors(4407).size(), 1u);
    EXPECT_EQ(control.trace->Errors(4407)[0].text,
              "XML2ASCII.XML2ASCII Zeile $TC_TP2[1] enthält ein Steuerzeichen (5)");
    const Export index = ExportDocument(dir.Path(), EdgeIndexed("70000"));
    ASSERT_EQ(index.trace->Errors(4407).size(), 1u);
    EXPECT_THAT(index.trace->Errors(4407)[0].text, StartsWith("XML2ASCII.XML2ASCII DataElem Index=\"70000\": "));
}

// The path matches nothing, so the export is called with an empty element and gives the same
// number, 91, as a document without a data element. Whether the element was released is not
// checked, because an empty one reads as released anyway.
TEST(ExportFailures, MissingElementWritesNoFile) {
    const sim::TempFolder dir;
    const Export done = ExportDocument(dir.Path(), kExampleTool, "//Missing");
    ASSERT_EQ(done.trace->Errors(4407).size(), 1u);
    EXPECT_EQ(done.result, done.trace->Errors(4407)[0].reportNo);
    EXPECT_TRUE(done.trace->Errors(4407)[0].text.ends_with(" (91)"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The document is the valid example, so the folder is the one thing that can fail. The caller must
// still hold its element afterwards, as after the other failures.
TEST(ExportFailures, FolderThatDoesNotExist) {
    const sim::TempFolder dir;
    const Export done = ExportDocument(dir.File("nowhere"), kExampleTool);
    ASSERT_EQ(done.trace->Errors(4407).size(), 1u);
    EXPECT_EQ(done.trace->Errors(4407)[0].code, 10);
    EXPECT_EQ(done.result, done.trace->Errors(4407)[0].reportNo);
    EXPECT_FALSE(done.released);
}

}  // namespace
}  // namespace kestwick
