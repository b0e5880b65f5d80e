#include "common/modVersion.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

#include "common/SystemFunctions.h"
#include "common/TraceModules.h"
#include "sim/support/TempFolder.h"
#include "tests/support/SimHostThread.h"

namespace kestwick {
namespace {

using test::RunWithSimHost;

// The line as the first container writes it, built the way it does.
std::string FirstContainerLine(const std::string& folder, const std::string& suffix = "") {
    // GetExternVersion is an argument and so runs before getVersionForLog starts; its error
    // therefore comes first in the trace.
    return getVersionForLog("Dorvel " + GetExternVersion(folder), "kestwick", suffix, folder);
}

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The line with its start time replaced by "<start>" and the notice's last
// year by "<year>", once both are checked: "dd.mm.yyyy hh:mm:ss", and the
// year of the start.
std::string WithoutTime(const std::string& line) {
    const std::string startTag = " [Start: ";
    const std::string noticeTag = "]  Copyright © 1994-";
    const std::size_t start = line.find(startTag);
    // Problems come back as text instead of a failed assertion, so the caller's comparison fails
    // and prints the reason with the line.
    if (start == std::string::npos) return "no start in: " + line;
    const std::string stamp = line.substr(start + startTag.size(), 19);
    const std::string_view s = stamp;
    // The length is tested first, because the indexes below reach up to position 18. Just the
    // shape is checked here; StartsAtTheLocalTime checks the value.
    const bool wellFormed = stamp.size() == 19 && IsDigits(s.substr(0, 2)) && s[2] == '.' && IsDigits(s.substr(3, 2)) &&
                            s[5] == '.' && IsDigits(s.substr(6, 4)) && s[10] == ' ' && IsDigits(s.substr(11, 2)) &&
                            s[13] == ':' && IsDigits(s.substr(14, 2)) && s[16] == ':' && IsDigits(s.substr(17, 2));
    const std::size_t notice = start + startTag.size() + stamp.size();
    if (!wellFormed || line.compare(notice, noticeTag.size(), noticeTag) != 0) return "malformed: " + line;
    const std::size_t year = notice + noticeTag.size();
    // Characters 6 to 9 of "dd.mm.yyyy hh:mm:ss" are the year. A line that ends too early compares
    // as different.
    if (line.compare(year, 4, stamp, 6, 4) != 0) return "notice year differs: " + line;
    return line.substr(0, start) + startTag + "<start>" + noticeTag + "<year>" + line.substr(year + 4);
}

// Uses the same placeholders that WithoutTime inserts; the two have to change together.
const std::string kNotice = " [Start: <start>]  Copyright © 1994-<year> Dorvel. Alle Rechte vorbehalten.";

class VersionLine : public ::testing::Test {
protected:
    // Puts a base library stand-in beside the component.
    void InstallBaseLibrary(const char* fixture) {
        std::filesystem::copy_file(fixture, folder.Path() + "/libTessel.so");
    }

    // A temporary path that the mapping rewrote would no longer name the folder the files are put
    // in, so the test stops before it starts.
    void SetUp() override { ASSERT_EQ(VersionFolderFor(folder.Path()), folder.Path()); }

    sim::TempFolder folder;
};

TEST_F(VersionLine, WithoutBaseLibraryLeavesTheVersionsEmptyAfterTwoReports) {
    std::string line;
    const auto trace = RunWithSimHost([&] { line = FirstContainerLine(folder.Path()); });
    // Both versions are empty, which leaves two blanks after "Dorvel" and nothing between the
    // brackets.
    EXPECT_EQ(WithoutTime(line), "Dorvel  [] (kestwick)" + kNotice + " ");
    const auto errors = trace->Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].module, trace::kModVersion);
    EXPECT_EQ(errors[0].code, 1);
    EXPECT_EQ(errors[0].text, "modVersion.GetExternVersion: Datei 'libTessel.so' nicht gefunden (53)");
    EXPECT_EQ(errors[1].module, trace::kModVersion);
    EXPECT_EQ(errors[1].code, 2);
    EXPECT_EQ(errors[1].text, "modVersion.GetInternVersion: Datei 'libTessel.so' nicht gefunden (53)");
}

TEST_F(VersionLine, NamesProductBuildAndFile) {
    InstallBaseLibrary(KESTWICK_TESSEL_FULL);
    std::string line;
    const auto trace = RunWithSimHost([&] { line = FirstContainerLine(folder.Path(), "sfx"); });
    EXPECT_EQ(WithoutTime(line), "Dorvel 12345 [12.05.3.4711] (kestwick)" + kNotice + " sfx");
    // Looks at all entries, not just errors: a successful read leaves no trace.
    EXPECT_TRUE(trace->Entries().empty());
}

TEST_F(VersionLine, TakesAShortProductVersionWholeAndReportsAMissingFunction) {
    InstallBaseLibrary(KESTWICK_TESSEL_PRODUCT_ONLY);
    std::string external;
    // A start value other than the expected one, so an empty text proves that the call assigned
    // it.
    std::string internal = "not called";
    const auto trace = RunWithSimHost([&] {
        external = GetExternVersion(folder.Path());
        internal = GetInternVersion(folder.Path());
    });
    EXPECT_EQ(external, "abc");
    EXPECT_EQ(internal, "");
    const auto errors = trace->Errors();
    // The product version is read from the same library without an error, so the one entry belongs
    // to the missing function: 453, where a missing file gives 53.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 2);
    EXPECT_EQ(errors[0].text,
              "modVersion.GetInternVersion: DLL-Einsprungpunkt 'GetDorvelBuildVersion' in 'libTessel.so' nicht "
              "gefunden (453)");
}

TEST_F(VersionLine, ShowsTheProjectBuildOfTheVersionFile) {
    InstallBaseLibrary(KESTWICK_TESSEL_FULL);
    // Blanks are trimmed outside the quotes and inside them. Where nothing remains, or the section
    // is another one, the whole ProjectBuild part is left out instead of showing empty brackets.
    const struct {
        const char* versionFile;
        const char* ending;
    } cases[] = {
        {"[Velmora_1]\nPBuild =  4711-B \n", "   ProjectBuild = <4711-B> sfx"},
        {"[Velmora_1]\nPBuild=\n", " sfx"},
        {"[Other]\nPBuild=1\n", " sfx"},
        {"[Velmora_1]\nPBuild=\"  4711-B \"\n", "   ProjectBuild = <4711-B> sfx"},
        {"[Velmora_1]\nPBuild=\"   \"\n", " sfx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.versionFile);
        folder.Write("Version.txt", c.versionFile);
        std::string line;
        RunWithSimHost([&] { line = FirstContainerLine(folder.Path(), "sfx"); });
        EXPECT_EQ(WithoutTime(line), "Dorvel 12345 [12.05.3.4711] (kestwick)" + kNotice + c.ending);
    }
}

TEST_F(VersionLine, ProjectBuildCutAtItsLimitLosesTheBlankItEndsIn) {
    InstallBaseLibrary(KESTWICK_TESSEL_FULL);
    // The value has 500 characters: 498 sevens, a blank and an 8. Cutting off the 8 leaves the
    // blank at the end, so trimming has to follow the cut to give 498 sevens.
    folder.Write("Version.txt", "[Velmora_1]\nPBuild=" + std::string(498, '7') + " 8\n");
    std::string line;
    RunWithSimHost([&] { line = FirstContainerLine(folder.Path(), "sfx"); });
    EXPECT_EQ(WithoutTime(line), "Dorvel 12345 [12.05.3.4711] (kestwick)" + kNotice + "   ProjectBuild = <" +
                                     std::string(498, '7') + "> sfx");
}

TEST_F(VersionLine, StartsAtTheLocalTime) {
    InstallBaseLibrary(KESTWICK_TESSEL_FULL);
    std::string line;
    // The line shows whole seconds, as these two readings do, so the start may equal either of
    // them.
    const std::time_t before = std::time(nullptr);
    RunWithSimHost([&] { line = FirstContainerLine(folder.Path()); });
    const std::time_t after = std::time(nullptr);

    // Has to hold before the stamp is parsed, since the next steps rely on its place and shape.
    ASSERT_EQ(WithoutTime(line), "Dorvel 12345 [12.05.3.4711] (kestwick)" + kNotice + " ");
    std::tm start{};
    std::istringstream(line.substr(line.find("[Start: ") + 8, 19)) >> std::get_time(&start, "%d.%m.%Y %H:%M:%S");
    // Lets mktime find out whether daylight saving time applies; the 0 from the initialisation
    // would claim standard time and shift the result during summer time.
    start.tm_isdst = -1;
    const std::time_t started = std::mktime(&start);
    EXPECT_GE(started, before) << line;
    EXPECT_LE(started, after) << line;
}

}  // namespace
}  // namespace kestwick
