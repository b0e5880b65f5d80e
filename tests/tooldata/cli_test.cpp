// The command-line converter, run as a program: its output, its exit
// status and the number locale it takes from the environment.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ToolDataFiles.h"

namespace kestwick {
namespace {

using test::ReadBytes;

// The status stays -1 when the program did not exit normally, a value that matches none of the
// statuses 0, 1 and 2 the tests expect. The two strings hold the raw bytes of the captured
// streams.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Builds one shell command line and runs it. The arguments go to the shell as they are, so a
// caller quotes its own file names and may add a redirection such as "< 'file'". LC_ALL is removed
// because it would override LC_NUMERIC. Both output streams land as files named stdout and stderr
// in the test's folder, where a later run overwrites them and where they count as entries of that
// folder.
Outcome RunConverter(const sim::TempFolder& dir, const std::string& arguments, const std::string& numbers = "C") {
    const std::string command = "env -u LC_ALL LC_NUMERIC=" + numbers + " '" KESTWICK_TOOLDATA_CLI "' " + arguments +
                                " >'" + dir.File("stdout") + "' 2>'" + dir.File("stderr") + "'";
    Outcome run;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so the code has to be unpacked before
    // it can be compared with 1 or 2.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(dir.File("stdout"));
    run.err = ReadBytes(dir.File("stderr"));
    return run;
}

// Sample input with a header, a comment, a line that is no assignment, a quoted string, a binary
// literal and two edges of tool 1. ToolXml gives the document expected for it. The two must change
// together.
constexpr const char* kToolFile =
    "%TOOLDATA\n;tool 1\nCHANDATA(1)\n$TC_TP1[1]=1\n$TC_TP2[1]='DRILL_8'\n$TC_TP8[1]='B00000010'\n"
    "$TC_DP1[1,1]=200\n$TC_DP3[1,1]=120.5\n$TC_MOP2[1,1]=15\n$TC_DP1[1,2]=200\n$TC_MPP6[1,3]=1\nM30\n";

// The document expected for kToolFile, with the line feed the converter puts at its end. Only the
// TC_DP3 value depends on the number locale, so it is passed in: "120.5" or "120,5". The literal
// 'B00000010' comes out as 2, the closing M30 goes as Other into the edge open at that point, and
// the $TC_MPP6 line leaves nothing in the text.
std::string ToolXml(const std::string& dp3) {
    return "<ToolList dataFormat=\"krn510a\"><Header>TOOLDATA</Header><Comment>tool 1</Comment>"
           "<Other>CHANDATA(1)</Other><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL_8</TC_TP2>"
           "<TC_TP8>2</TC_TP8></TC_TP><DataElem Index=\"1\"><TC_DP><TC_DP1>200</TC_DP1><TC_DP3>" +
           dp3 +
           "</TC_DP3></TC_DP><TC_MOP><TC_MOP2>15</TC_MOP2></TC_MOP></DataElem><DataElem Index=\"2\"><TC_DP>"
           "<TC_DP1>200</TC_DP1><Other>M30</Other></TC_DP></DataElem></DataElem></ToolList>\n";
}

// Input for the export tests. The tool's Mag and Place attributes are what the last line of
// kExportLines comes from: Mag 1, Place 3 and Index 1 give $TC_MPP6[1,3]=1.
constexpr const char* kExportDocument =
    "<ToolList dataFormat=\"krn510a\"><DataElem Index=\"1\" Mag=\"1\" Place=\"3\">"
    "<TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL_8</TC_TP2><TC_TP8>2</TC_TP8></TC_TP>"
    "<DataElem Index=\"1\"><TC_DP><TC_DP1>200</TC_DP1></TC_DP><TC_MOP><TC_MOP2>15</TC_MOP2></TC_MOP></DataElem>"
    "</DataElem></ToolList>";

// The bytes expected for kExportDocument: lines end in CR LF, strings stand in double quotes, and
// CHANDATA(1) comes first although the document has no such element. The nested Index values
// become the subscripts, so edge 1 of tool 1 is written as [1,1].
constexpr const char* kExportLines =
    "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_TP2[1]=\"DRILL_8\"\r\n$TC_TP8[1]=2\r\n$TC_DP1[1,1]=200\r\n"
    "$TC_MOP2[1,1]=15\r\n$TC_MPP6[1,3]=1\r\n";

TEST(Converter, ToXmlWritesTheDocument) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    const Outcome run = RunConverter(dir, "to-xml '" + file + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ToolXml("120.5"));
    EXPECT_EQ(run.err, "");
}

// The document goes out tool by tool and in blocks: the text is the one
// the reader's whole document gives, raw and indented, to standard output
// and to a file.
TEST(Converter, ToXmlWritesWhatTheWholeDocumentGives) {
    const sim::TempFolder dir;
    std::string lines = "%TOOLDATA\n";
    // The 400 tools make the document larger than 64 KiB, which is checked below. Their content
    // mixes characters that XML must escape, a blank string value, and comments before a tool and
    // between its edges.
    for (int tool = 1; tool <= 400; ++tool) {
        const std::string at = std::to_string(tool);
        lines += ";tool " + at + "\n$TC_TP1[" + at + "]=1\n$TC_TP2[" + at + "]='D&<" + at + ">'\n$TC_DP1[" + at +
                 ",1]=2\n; edge\n$TC_MOP2[" + at + ",2]=' '\n";
        // Tools 7, 14 and so on up to 399 get a line that is no assignment, so 57 tools have one
        // more kind of content than the rest.
        if (tool % 7 == 0) lines += "OTHER " + at + "\n";
    }
    const std::string file = dir.Write("T.wzd", lines + "M30\n");
    for (const bool indented : {false, true}) {
        std::string whole;
        test::RunWithSimHost([&] {
            const xmldom::Document doc = xmldom::Document::create();
            ASSERT_TRUE(AsciiToXml(file, doc));
            doc.writeText([&whole](std::string_view piece) { whole += piece; },
                          {.indented = indented, .declaration = false});
        });
        // The converter ends the raw text with a line feed that the document's own text lacks. The
        // indented text is compared as writeText gives it.
        if (!indented) whole += "\n";
        // Keeps the test meaningful: with a shorter document, output in blocks might fit into a
        // single one and the comparison would show nothing about the joins.
        ASSERT_GT(whole.size(), std::size_t{64} * 1024);
        const std::string option = indented ? " --indent" : "";
        EXPECT_EQ(RunConverter(dir, "to-xml '" + file + "'" + option).out, whole) << option;
        EXPECT_EQ(RunConverter(dir, "to-xml '" + file + "' -o '" + dir.File("out.xml") + "'" + option).status, 0);
        EXPECT_EQ(ReadBytes(dir.File("out.xml")), whole) << option;
    }
}

// Only LC_NUMERIC names the German locale, and it has to exist on the machine: 120.5 in the file
// then appears as 120,5 in the document. With -o naming a file, standard output stays empty.
TEST(Converter, ToXmlTakesTheNumberLocaleOfTheEnvironment) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    const Outcome run = RunConverter(dir, "to-xml '" + file + "' -o '" + dir.File("T1.out") + "'", "de_DE.UTF-8");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(dir.File("T1.out")), ToolXml("120,5"));
}

TEST(Converter, ToXmlFailureGivesTheReasonAndSavesThePartialDocument) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", "$TC_TP1[1]=1\n$TC_TP3[1]=x\n");
    const Outcome run = RunConverter(dir, "to-xml '" + file + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kestwick-tooldata: " + file +
                           ":2: \"modAsciiToXml.ParseVar:Fehler in Zeile: $TC_TP3[1]=x (Zeile 2)\"\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(ReadBytes(dir.File("T1.xml")).find("<TC_TP1>1</TC_TP1>"), std::string::npos);
}

// The tools before the failing line have gone to the output already when
// it fails: the output gets nothing, the partial document holds them, and
// each report shows once, with --trace too.
TEST(Converter, ToXmlFailureAfterToolsWrittenOutSavesThemInThePartialDocument) {
    const sim::TempFolder dir;
    const std::string file =
        dir.Write("T1.wzd", "$TC_TP1[1]=1\n$TC_DP1[2,1]=2\n$TC_TP1[3]=3\n$TC_TP3[3]=x\n$TC_TP1[4]=4\n");
    const std::string failure = "modAsciiToXml.ParseVar:Fehler in Zeile: $TC_TP3[3]=x (Zeile 4)";
    // Counts the places where the part occurs, moving on by one character after a hit. An exact
    // count is needed here, as a plain search would not notice a message printed twice.
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    };
    // Four runs in all: standard output or a file, each without and with --trace. The expectations
    // are the same for the four.
    for (const std::string& output : {std::string(), " -o '" + dir.File("out.xml") + "'"}) {
        for (const std::string& trace : {std::string(), std::string(" --trace")}) {
            const Outcome run = RunConverter(dir, "to-xml '" + file + "'" + output + trace);
            EXPECT_EQ(run.status, 1) << output << trace;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(std::filesystem::exists(dir.File("out.xml")));
            EXPECT_EQ(count(run.err, failure), 1U) << run.err;
            EXPECT_EQ(count(run.err, "liegt unter: " + dir.File("T1.xml")), 1U) << run.err;
            // Unlike the normal output, the saved partial document starts with an XML declaration
            // and has no line feed at its end.
            EXPECT_EQ(ReadBytes(dir.File("T1.xml")),
                      "<?xml version=\"1.0\"?><ToolList dataFormat=\"krn510a\"><DataElem Index=\"1\"><TC_TP>"
                      "<TC_TP1>1</TC_TP1></TC_TP></DataElem><DataElem Index=\"2\"><DataElem Index=\"1\"><TC_DP>"
                      "<TC_DP1>2</TC_DP1></TC_DP></DataElem></DataElem><DataElem Index=\"3\"><TC_TP><TC_TP1>3</TC_TP1>"
                      "</TC_TP></DataElem></ToolList>");
            // Without this the next run would find the name T1.xml taken and save its partial
            // document under another one, as the following test shows.
            std::filesystem::remove(dir.File("T1.xml"));
        }
    }
}

// The document a failed conversion came from stays: the partial one goes
// beside it under a fresh name, which the message names.
TEST(Converter, ToXmlFailureNeverReplacesTheDocumentItCameFrom) {
    const sim::TempFolder dir;
    const std::string document = dir.Write("T1.xml", kExportDocument);
    // The control character in the string makes the second line fail. The input shares its base
    // name with the existing T1.xml, so the usual name for the partial document is taken and
    // T1.1.xml is used.
    const std::string file = dir.Write("T1.wzd", "$TC_TP1[1]=1\n$TC_TP2[1]='\x01'\n");
    const Outcome run = RunConverter(dir, "to-xml '" + file + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(document), kExportDocument);
    EXPECT_NE(run.err.find("liegt unter: " + dir.File("T1.1.xml")), std::string::npos) << run.err;
}

TEST(Converter, StandardInputAndOutputInAPipe) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    // A single "-" stands for standard input as the file and for standard output after -o. The
    // second run uses the long form --output=- for the same thing.
    const Outcome toXml = RunConverter(dir, "to-xml - -o - < '" + file + "'");
    EXPECT_EQ(toXml.status, 0) << toXml.err;
    EXPECT_EQ(toXml.out, ToolXml("120.5"));
    const std::string xml = dir.Write("T1.xml", kExportDocument);
    const Outcome toAscii = RunConverter(dir, "to-ascii - --output=- < '" + xml + "'");
    EXPECT_EQ(toAscii.status, 0) << toAscii.err;
    EXPECT_EQ(toAscii.out, kExportLines);
}

// Data from standard input has no file name from which a partial document's name could be taken.
// The report says <stdin> instead of a path, and nothing is saved.
TEST(Converter, FailureFromStandardInputWritesNothingAndSaysSo) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", "$TC_TP1[1]=1\n$TC_TP3[1]=x\n");
    const Outcome run = RunConverter(dir, "to-xml - < '" + file + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kestwick-tooldata: <stdin>:2: \"modAsciiToXml.ParseVar"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("<stdin>: nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              3);  // the input and the two outputs of the run
}

TEST(Converter, InputOverTheLimitIsRefused) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    // The limit is checked for a named file and for standard input. The first line of kToolFile
    // with its line feed fills the 10 bytes, so the second line already goes over.
    for (const std::string& input : {"'" + file + "'", "- < '" + file + "'"}) {
        const Outcome run = RunConverter(dir, "--max-file-size=10 to-xml " + input);
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_NE(run.err.find("Datei größer als 10 Bytes"), std::string::npos) << run.err;
    }
}

// The option stands before the command here, while other tests put it after the file; both places
// are accepted. Only the beginning is compared, which shows the line breaks and the indent of two
// spaces.
TEST(Converter, IndentWritesOneElementALine) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    const Outcome run = RunConverter(dir, "--indent to-xml '" + file + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("<ToolList dataFormat=\"krn510a\">\n  <Header>TOOLDATA</Header>\n")) << run.out;
}

TEST(Converter, FailedWriteToStandardOutputIsAnError) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    // Writes to /dev/full fail as on a full disk. The command is built by hand because
    // RunConverter sends standard output to a file of its own.
    const std::string command =
        "'" KESTWICK_TOOLDATA_CLI "' to-xml '" + file + "' >/dev/full 2>'" + dir.File("stderr") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(ReadBytes(dir.File("stderr")).find("cannot write to standard output"), std::string::npos);
}

TEST(Converter, ToAsciiWritesTheFileBytes) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.xml", kExportDocument);
    const Outcome toStdout = RunConverter(dir, "to-ascii '" + file + "'");
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, kExportLines);
    const Outcome toFile = RunConverter(dir, "to-ascii '" + file + "' -o '" + dir.File("T1.wzd") + "'");
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(ReadBytes(dir.File("T1.wzd")), kExportLines);
}

// What the converter writes holds its input's data: a new output is
// readable to no more than the input file, and an existing one keeps its
// permissions only as far as the input's allow them.
TEST(Converter, OutputIsReadableToNoMoreThanItsInput) {
    // One row of the permission table. The mode expected for an existing output is what both files
    // allow: 0664 beside an input of 0640 gives 0640, and 0600 beside 0644 stays 0600.
    struct Case {
        const char* command;
        const char* input;
        mode_t inputMode;
        mode_t existingOutput;  // 0: no output file before
        mode_t written;         // less the umask
    };
    // The umask can be read through this call only by setting it, so it is set to 0 and put back
    // at once.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    for (const Case& c : {Case{"to-xml", "in.wzd", 0600, 0, 0600}, Case{"to-ascii", "in.xml", 0600, 0, 0600},
                          Case{"to-ascii", "in.xml", 0640, 0664, 0640}, Case{"to-xml", "in.wzd", 0644, 0600, 0600}}) {
        const sim::TempFolder dir;
        const std::string input =
            dir.Write(c.input, std::string(c.input).ends_with(".xml") ? kExportDocument : kToolFile);
        ASSERT_EQ(::chmod(input.c_str(), c.inputMode), 0);
        const std::string output = dir.File("out");
        if (c.existingOutput != 0) {
            // The file has to exist before its permissions can be set, and the converter then
            // meets an output that is already there.
            dir.Write("out", "");
            ASSERT_EQ(::chmod(output.c_str(), c.existingOutput), 0);
        }
        const Outcome run = RunConverter(dir, std::string(c.command) + " '" + input + "' -o '" + output + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        struct stat info {};
        ASSERT_EQ(::stat(output.c_str(), &info), 0);
        // The umask applies only when a file is created. An output that existed before is
        // therefore expected with exactly the mode in the table.
        const mode_t expected = c.existingOutput != 0 ? c.written : c.written & ~umask;
        // The mask drops the file type bits from st_mode and keeps the permission bits together
        // with setuid, setgid and sticky.
        EXPECT_EQ(info.st_mode & 07777, expected) << c.command << " " << std::oct << c.inputMode;
    }
}

TEST(Converter, ToAsciiFailures) {
    const sim::TempFolder dir;
    const Outcome missing = RunConverter(dir, "to-ascii '" + dir.File("missing.xml") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.xml"), std::string::npos);
    // A well-formed document without a tool is a failure too, with status 1 as for a missing file
    // and a message from the export itself.
    const Outcome noTool = RunConverter(dir, "to-ascii '" + dir.Write("empty.xml", "<ToolList/>") + "'");
    EXPECT_EQ(noTool.status, 1);
    EXPECT_NE(noTool.err.find("XML2ASCII.XML2ASCII "), std::string::npos) << noTool.err;
}

TEST(Converter, TracePrintsEveryEntry) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.xml", kExportDocument);
    // The trace goes to standard error. The first entry searched for carries the tool's XML; the
    // search for the second stops before the file name, so the test does not depend on it.
    const Outcome run = RunConverter(dir, "--trace to-ascii '" + file + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("[4407] XML2ASCII.XML2ASCII() Data: (<DataElem Index=\"1\""), std::string::npos);
    EXPECT_NE(run.err.find("[4407] XML2ASCII.Export2FileComplete() Dateiname: ("), std::string::npos);
}

TEST(Converter, OutputNamingTheInputIsRefusedBeforeReading) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.wzd", kToolFile);
    std::filesystem::create_hard_link(file, dir.File("same.wzd"));
    std::filesystem::create_symlink(file, dir.File("link.wzd"));
    // The same file under four names: its own path, a hard link, a symbolic link and a path with
    // "/./" in it. Comparing the path texts would catch only the first. Status 2 marks wrong
    // usage, as opposed to 1 for a failed conversion.
    for (const std::string& output : {file, dir.File("same.wzd"), dir.File("link.wzd"), dir.Path() + "/./T1.wzd"}) {
        const Outcome run = RunConverter(dir, "to-xml '" + file + "' -o '" + output + "'");
        EXPECT_EQ(run.status, 2) << output;
        EXPECT_NE(run.err.find("-o names the input file"), std::string::npos) << run.err;
        // Opening the output for writing could have emptied the input, so its content is checked
        // after the refusal.
        EXPECT_EQ(ReadBytes(file), kToolFile);
    }
}

TEST(Converter, OutputReplacesALinkAndNeverBlocksOnAFifo) {
    const sim::TempFolder dir;
    const std::string file = dir.Write("T1.xml", kExportDocument);
    const std::string other = dir.Write("other.txt", "keep");
    // The output name is a link to a file with other content. Writing through the link would
    // change other.txt; the test expects the link itself to give way to a regular file.
    std::filesystem::create_symlink(other, dir.File("out.wzd"));
    const Outcome run = RunConverter(dir, "to-ascii '" + file + "' -o '" + dir.File("out.wzd") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(other), "keep");
    EXPECT_EQ(ReadBytes(dir.File("out.wzd")), kExportLines);
    // symlink_status does not follow links, so a link still in place would show as a link here and
    // not as the file it leads to.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File("out.wzd"))));
    // With a hard link, writing into the existing file would change other.txt as well. That it
    // still reads "keep" shows that the output became a new file under that name.
    std::filesystem::create_hard_link(other, dir.File("hard.wzd"));
    EXPECT_EQ(RunConverter(dir, "to-ascii '" + file + "' -o '" + dir.File("hard.wzd") + "'").status, 0);
    EXPECT_EQ(ReadBytes(other), "keep");
    EXPECT_EQ(ReadBytes(dir.File("hard.wzd")), kExportLines);

    // Opening a FIFO normally waits for the other end, and nobody opens it here. A converter that
    // waited would hang the test, in the first run while writing and in the second while reading.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const Outcome toFifo = RunConverter(dir, "to-ascii '" + file + "' -o '" + dir.File("fifo") + "'");
    EXPECT_EQ(toFifo.status, 1);
    EXPECT_NE(toFifo.err.find("keine reguläre Datei"), std::string::npos) << toFifo.err;
    const Outcome fromFifo = RunConverter(dir, "to-xml '" + dir.File("fifo") + "'");
    EXPECT_EQ(fromFifo.status, 1);
    EXPECT_NE(fromFifo.err.find("keine reguläre Datei"), std::string::npos) << fromFifo.err;
}

// An output that cannot be written fails the conversion without hiding
// the input's own failure, which still saves its partial document.
TEST(Converter, ToXmlOutputThatCannotBeWritten) {
    const sim::TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const std::string good = dir.Write("T1.wzd", kToolFile);
    const std::string bad = dir.Write("T2.wzd", "$TC_TP1[1]=1\n$TC_TP3[1]=x\n");
    // One output lies in a folder that does not exist, the other is a FIFO. Each is tried with a
    // good input, where the output's failure is reported, and with a bad one, where only the
    // input's failure is.
    for (const std::string& output : {dir.File("missing/out.xml"), dir.File("fifo")}) {
        const Outcome run = RunConverter(dir, "to-xml '" + good + "' -o '" + output + "'");
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.err.find("kestwick-tooldata: " + output + ": cannot write: \""), std::string::npos) << run.err;

        const Outcome failing = RunConverter(dir, "to-xml '" + bad + "' -o '" + output + "'");
        EXPECT_EQ(failing.status, 1) << output;
        EXPECT_EQ(failing.err.find("cannot write"), std::string::npos) << failing.err;
        EXPECT_NE(failing.err.find("ParseVar"), std::string::npos) << failing.err;
        EXPECT_NE(ReadBytes(dir.File("T2.xml")).find("<TC_TP1>1</TC_TP1>"), std::string::npos);
        // The next round checks this name again; a leftover file would satisfy the check or push
        // the new document to another name.
        std::filesystem::remove(dir.File("T2.xml"));
    }

    // Writes that fail once tools have gone out (a file size limit of 512
    // bytes, its signal ignored): the conversion ends with the failure, and
    // the half-written file is gone.
    std::string tools;
    // Each tool gives at least 64 bytes of XML, so 50 tools make more than 3,200 bytes, well over
    // the limit of 512.
    for (int tool = 1; tool <= 50; ++tool) tools += "$TC_TP1[" + std::to_string(tool) + "]=1\n";
    const std::string many = dir.Write("T3.wzd", tools);
    // An ignored signal stays ignored across exec, so a write over the limit returns an error
    // instead of killing the converter. The exec also puts the converter in the place of this
    // shell, so its exit status is the one that comes back.
    const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 1; exec '" KESTWICK_TOOLDATA_CLI "' to-xml '" + many +
                                "' -o '" + dir.File("out.xml") + "'\" 2>'" + dir.File("stderr") + "'";
    const int status = std::system(limited.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(ReadBytes(dir.File("stderr")).find(dir.File("out.xml") + ": cannot write: \""), std::string::npos)
        << ReadBytes(dir.File("stderr"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.xml")));
}

// The export's folder goes when a signal ends the converter: it gets the
// signal while it writes an output larger than the pipe it writes into,
// which the test stops reading after the first byte (for SIGPIPE, the test
// closes the pipe instead).
class SignalledExport : public ::testing::TestWithParam<int> {};

TEST_P(SignalledExport, LeavesNoTemporaryFolder) {
    const sim::TempFolder dir;
    std::string document = "<ToolList><DataElem Index=\"1\"><TC_TP>";
    // These values make more than 2 MB of output, far more than a pipe holds by default. The
    // converter is thus still blocked in writing when the signal arrives.
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "TC_TP" + std::to_string(i);
        document += "<" + name + ">" + std::string(100, 'x') + "</" + name + ">";
    }
    const std::string file = dir.Write("big.xml", document + "</TC_TP></DataElem></ToolList>");
    // TMPDIR points the converter to an empty folder of its own, so anything left in there at the
    // end comes from the export.
    const std::string temp = dir.File("tmp");
    std::filesystem::create_directory(temp);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child becomes the converter directly, with no shell between them. The test needs its
    // process id to send the signal and its own wait status to see what ended it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("TMPDIR", temp.c_str(), 1);
        // The test runner may ignore SIGPIPE; the program starts as a shell would start it.
        std::signal(SIGPIPE, SIG_DFL);
        ::execl(KESTWICK_TOOLDATA_CLI, KESTWICK_TOOLDATA_CLI, "to-ascii", file.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    char first = 0;
    ASSERT_EQ(::read(out[0], &first, 1), 1);  // the export is written, its folder still there
    // The signal is sent before the read end is closed; the other way round, the converter could
    // die of SIGPIPE first. For SIGPIPE itself, closing the read end is what raises the signal.
    if (GetParam() != SIGPIPE) ::kill(child, GetParam());
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The converter has to end by the signal itself. Tidying up and then exiting with a status
    // code would fail here, because the caller could not tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam());
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// SIGKILL cannot be part of this list, since a program has no way to catch it and remove its
// folder first.
INSTANTIATE_TEST_SUITE_P(Signals, SignalledExport, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE));

TEST(Converter, HelpVersionAndWrongUsage) {
    const sim::TempFolder dir;
    for (const char* help : {"--help", "-h"}) {
        const Outcome run = RunConverter(dir, help);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("to-xml FILE"), std::string::npos);
        EXPECT_NE(run.out.find("to-ascii FILE.xml"), std::string::npos);
    }
    const Outcome version = RunConverter(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestwick-tooldata " KESTWICK_VERSION "\n");
    // The arguments of one wrong call and the text that has to follow the program's name in the
    // message. Only the beginning is compared, so more text may come after it.
    struct Wrong {
        const char* arguments;
        const char* message;
    };
    // The file named a is not created in the test's folder. Status 2 with a message about the
    // arguments shows that wrong usage is reported ahead of any trouble with the file.
    for (const Wrong& wrong :
         {Wrong{"", "a command is missing"}, Wrong{"to-xml", "to-xml needs a FILE"},
          Wrong{"convert a", "unknown command 'convert'"}, Wrong{"to-xml a b", "unexpected argument 'b'"},
          Wrong{"to-xml a --fast", "unknown option '--fast'"}, Wrong{"to-xml a -o", "option '-o' needs a value"},
          Wrong{"--max-file-size=lots to-xml a", "--max-file-size needs a whole number"}}) {
        const Outcome run = RunConverter(dir, wrong.arguments);
        EXPECT_EQ(run.status, 2) << wrong.arguments;
        EXPECT_TRUE(run.err.starts_with(std::string("kestwick-tooldata: ") + wrong.message)) << run.err;
    }
    // After "--" a name that starts with "-" is a file.
    const Outcome file = RunConverter(dir, "to-xml -- -x");
    // Status 1 instead of 2 shows that -x was taken as a file that could not be read and not as an
    // unknown option.
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.err.find("-x"), std::string::npos) << file.err;
}

}  // namespace
}  // namespace kestwick
