// The token file as flr-server and its clients both read it: one line of a
// small regular file, or a reason why not.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/flr/TokenFile.h"
#include "sim/support/TempFolder.h"

namespace kestwick::sim {
namespace {

// The token read, or the reason it was refused.
std::string Read(const std::string& path) {
    try {
        return "token " + ReadTokenFile(path);
    } catch (const std::runtime_error& refused) {
        return refused.what();
    }
}

TEST(TokenFile, OneLineWithoutBlanksAtItsEnds) {
    struct Case {
        std::string content;
        std::string read;  // "token X", or a part of the reason
    };
    std::vector<Case> cases = {
        {"s3cret\n", "token s3cret"},
        {"s3cret\r\n", "token s3cret"},
        {"s3cret", "token s3cret"},
        {"two words\n", "token two words"},
        {"s3cret \n", "blank"},
        {"\ts3cret\n", "blank"},
        {" s3cret\r\n", "blank"},
        {"s3cret\n\n", "more than one line"},
        {"s3cret\nother\n", "more than one line"},
        {"\n", "no token"},
        {"", "no token"},
        {"s3cret\r", "control character"},
        {"s3\x1B[2Jcret\n", "control character"},
    };
    // The largest file, and one byte more (appended: g++ 12 warns of a bounds
    // fault in its own inlined string addition in the table).
    const std::string longest(1023, 'x');
    cases.push_back({std::string(longest).append("\n"), std::string("token ").append(longest)});
    cases.push_back({std::string(longest).append("xx"), "cannot read the token file"});
    const TempFolder folder;
    for (const Case& c : cases) {
        const std::string read = Read(folder.Write("token", c.content));
        if (c.read.starts_with("token ")) {
            EXPECT_EQ(read, c.read) << c.content;
        } else {
            EXPECT_NE(read.find(c.read), std::string::npos) << c.content << " -> " << read;
        }
    }
}

TEST(TokenFile, OnlyARegularFileIsRead) {
    const TempFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo, folder.Path(), folder.File("missing")}) {
        const std::string read = Read(path);
        EXPECT_TRUE(read.starts_with(path + ": cannot read the token file")) << read;
    }
}

}  // namespace
}  // namespace kestwick::sim
