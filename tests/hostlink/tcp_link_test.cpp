// The exchanges through the TCP link control against flr-server running as
// a process of its own on a free loopback port: a request and a report with
// the shared secret, a server that stops in the middle of an exchange, and
// connections that do not present the right secret.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/flr/FlrLink.h"
#include "sim/support/TempFolder.h"
#include "tests/hostlink/FlrServerProcess.h"
#include "tests/hostlink/LinkScene.h"

namespace kestwick::test {
namespace {

// Each test gives an flr-server process its own temporary folders, points the scene's factory at
// it with UseServer and then drives the exchange objects over the connection. UseServer has to
// come before an exchange is created, since Init already talks to the server. Two clocks are in
// play: the scene's loop time, which the notifications report, and real time, which the link's
// time-out uses. Where the server's log is checked, it is read after Stop and must not contain
// this secret.
constexpr const char* kSecret = "s3cret-kestwick-42";

// The member order matters: tools, exchange and token are initialised from folder, so folder must
// be declared first. The tests declare this object before the server, so it is destroyed after it.
struct ServerFolders {
    sim::TempFolder folder;
    std::string tools = folder.Path() + "/tools";
    std::string exchange = folder.Path() + "/exchange";
    // The file ends in a line break that the client's token lacks, so the server has to compare
    // the secret without it.
    std::string token = folder.Write("token", std::string(kSecret) + "\n");

    // Further options go to the end of the list, for example "--busy-polls" and "1000" to keep an
    // exchange waiting.
    std::vector<std::string> Options(std::vector<std::string> more = {}) const {
        std::vector<std::string> options = {"--tools",        tools,     "--exchange", exchange,
                                            "--sample-tools", "--token", token};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }
};

void UseServer(LinkScene& scene, const FlrServerProcess& server, const std::string& token) {
    sim::UseTcpLink(*scene.factory, {{"127.0.0.1", server.Port()}, token, std::chrono::milliseconds(2000)});
}

TEST(TcpLink, RequestAndReportThroughFlrServer) {
    const ServerFolders folders;
    FlrServerProcess server(folders.Options());
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        UseServer(scene, server, kSecret);

        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("MILL_20", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        ASSERT_EQ(scene.listener->calls[0].error, 0);
        const xmldom::Document doc = xmldom::Document::parse(scene.listener->calls[0].xml);
        EXPECT_EQ(doc.selectNodes("//DataElem/DataElem").length(), 2u);
        request->Free();

        scene.listener->calls.clear();
        auto report = scene.NewReport();
        // The tool was fetched as number 1 and goes back as number 4, so the file MILL_20_4.wzd
        // checked below is apart from the one requested.
        ASSERT_EQ(report->WzDataPoke(doc.selectSingleNode("//DataElem"), 27, "MILL_20", 4), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_EQ(scene.listener->calls[0].error, 0);
        report->Free();
        EXPECT_TRUE(scene.Trace().Errors().empty());
    });
    EXPECT_TRUE(std::filesystem::is_regular_file(folders.tools + "/MILL_20_4.wzd"));
    // Stop comes before Log because the line "stopped" is expected in it.
    EXPECT_EQ(server.Stop(SIGINT), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find("poke T_DATA_H = -|26|MILL_20,1"), std::string::npos) << log;
    EXPECT_NE(log.find("poke R_DATA_H = -|27|MILL_20,4|" + folders.exchange), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos);
}

TEST(TcpLink, ServerStoppedMidExchangeEndsItCleanly) {
    const ServerFolders folders;
    // With 1000 busy polls the exchange cannot finish before the server is killed.
    FlrServerProcess server(folders.Options({"--busy-polls", "1000"}));
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        UseServer(scene, server, kSecret);
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        // This brings the exchange past its poke and into polling. The check for no errors that
        // follows ties the later ones to the loss of the server.
        scene.Loop().Advance(1000);
        ASSERT_TRUE(scene.Trace().Errors().empty());
        server.Stop(SIGKILL);

        // Every poll from now on fails at once; none waits for its time-out.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(scene.RunUntilNotified());
        const auto took = std::chrono::steady_clock::now() - start;
        // A single poll that waited for the link's 2000 ms time-out would already break this
        // limit.
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_EQ(scene.listener->calls[0].error, 103);
        // Failed polls do not end the exchange by themselves: the server is gone from 1000 on, yet
        // the one error is notified at 30000 of loop time.
        EXPECT_EQ(scene.listener->calls[0].at, 30000);
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_FALSE(errors.empty());
        for (const auto& error : errors) {
            EXPECT_EQ(error.code, 60);
            EXPECT_TRUE(error.text.ends_with("(282)")) << error.text;
        }
        request->Free();
    });
}

class WrongToken : public ::testing::TestWithParam<std::string> {};

TEST_P(WrongToken, ConnectionIsClosedWithoutAnswer) {
    const ServerFolders folders;
    FlrServerProcess server(folders.Options());
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        UseServer(scene, server, GetParam());
        auto request = WzFromFLR::Create();
        // Init is called directly because its return value is under test: it must equal the report
        // number of the one error traced.
        const int32_t result = request->Init(scene.owner);
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 10);
        EXPECT_TRUE(errors[0].text.ends_with("(282)")) << errors[0].text;
        EXPECT_EQ(result, errors[0].reportNo);
        // After a failed Init the object must refuse a request instead of starting one.
        EXPECT_NE(request->WzDataRequest("DRILL_8", 1), 0);
    });
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find("without the right token"), std::string::npos) << log;
    EXPECT_EQ(log.find("request GetState"), std::string::npos) << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    // Searching for an empty text succeeds at position 0 of any log, so the check below would fail
    // for an empty token.
    if (!GetParam().empty()) {
        EXPECT_EQ(log.find(GetParam()), std::string::npos);
    }
}

// The last token is the right secret with one character more, which a comparison of the beginning
// alone would accept. The cases are named by index because test names may not contain characters
// such as the hyphen.
INSTANTIATE_TEST_SUITE_P(Tokens, WrongToken, ::testing::Values("wrong-secret", "", std::string(kSecret) + "x"),
                         [](const auto& testCase) { return "Case" + std::to_string(testCase.index); });

}  // namespace
}  // namespace kestwick::test
