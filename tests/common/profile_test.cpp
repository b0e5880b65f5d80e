/*
 * Checks how one value is read from text made of sections and key=value lines. FindProfileValue
 * searches content already in memory; GetPrivateProfileString reads a file, falls back to a
 * default and cuts the result to a number of characters. An empty optional means that the key was
 * not found, while an empty string is a value that was found.
 */
#include "common/ProfileReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/support/TempFolder.h"

namespace kestwick {
namespace {

std::string ReadPBuild(const std::string& content, std::size_t maxChars = 499) {
    const sim::TempFolder folder;
    // The folder object lives until the result has been built, so the file is still there while it
    // is read.
    return GetPrivateProfileString("Velmora_1", "PBuild", "dflt", maxChars, folder.Write("Version.txt", content));
}

// The first section of the name decides: a second one is not searched, even when the first lacks
// the key. Within it the first matching line wins, and a line without "=" is passed over.
TEST(FindProfileValue, FindsTheKeyInItsSection) {
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"[Velmora_1]\nPBuild=4711\n", "4711"},
        {"[VELMORA_1]\npbuild=4711", "4711"},                    // names compared without case, no last newline
        {"[Velmora_1]\r\n  PBuild =  4711 B \t\r\n", "4711 B"},  // trimmed, CRLF lines
        {"  [ Velmora_1 ]  \nPBuild=1\n", "1"},
        {"\xEF\xBB\xBF[Velmora_1]\nPBuild=bom\n", "bom"},
        {"[Velmora_1]\nPBuild=\"  quoted \"\n", "  quoted "},
        {"[Velmora_1]\nPBuild='x'\n", "x"},
        {"[Velmora_1]\nPBuild=a=b\n", "a=b"},
        {"[Velmora_1]\nPBuild=\n", ""},  // present but empty: not the default
        {"[Velmora_1]\nPBuild=first\nPBuild=second\n", "first"},
        {"[Velmora_1]\n;PBuild=comment\nPBuild\nPBuild=2\n", "2"},
        {"[Other]\nPBuild=other\n[Velmora_1]\nPBuild=mine\n[Next]\nPBuild=next\n", "mine"},
        {"[Velmora_1]\n\n\nPBuild=after blank lines", "after blank lines"},
        {"[Velmora_1]\nPBuild=1\n[velmora_1]\nPBuild=2\n", "1"},
        {"[Other]\nPBuild=other\n[Velmora_1]\nBuild=x\n", nullptr},
        {"[Velmora_1]\nPBuild=x\n[Velmora_1]\n", "x"},
        {"[Velmora_1]\n[Other]\n[Velmora_1]\nPBuild=second section\n", nullptr},
        {"PBuild=outside\n[Velmora_1]\n", nullptr},
        {"[Velmora_10]\nPBuild=1\n", nullptr},
        {"[Velmora_1\nPBuild=1\n", nullptr},
        {"[Velmora_1]\nPBuild2=1\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::optional<std::string> value = FindProfileValue(c.content, "Velmora_1", "PBuild");
        // Has to be asked first, because comparing a string with a null pointer is undefined.
        if (c.expected == nullptr) {
            EXPECT_FALSE(value);
        } else {
            EXPECT_EQ(value, c.expected);
        }
    }
}

TEST(GetPrivateProfileString, CutsTheValueToMaxCharsCharacters) {
    EXPECT_EQ(ReadPBuild("[Velmora_1]\nPBuild=" + std::string(600, '7') + "\n"), std::string(499, '7'));
    // Characters count, not bytes: the two umlauts take four bytes in UTF-8.
    EXPECT_EQ(ReadPBuild("[Velmora_1]\nPBuild=äöü\n", 2), "äö");
    EXPECT_EQ(ReadPBuild("[Velmora_1]\nPBuild=abc\n", 0), "");
    // The default is cut like a value that was found.
    EXPECT_EQ(ReadPBuild("", 2), "df");
}

TEST(GetPrivateProfileString, GivesTheDefaultWithoutFile) {
    const sim::TempFolder folder;
    EXPECT_EQ(GetPrivateProfileString("Velmora_1", "PBuild", "dflt", 499, folder.Path() + "/Version.txt"), "dflt");
    EXPECT_EQ(GetPrivateProfileString("Velmora_1", "PBuild", "dflt", 499, folder.Path()), "dflt");  // a folder
}

}  // namespace
}  // namespace kestwick
