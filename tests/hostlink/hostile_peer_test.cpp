// The component against a host computer that answers with hostile replies,
// played by a scripted server behind the TCP link control: replies that
// name no absolute file, error texts with terminal escape bytes, replies
// that come when no call waits for them; and tool identifiers that would
// change the fields of what is poked.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/flr/FlrLink.h"
#include "tests/hostlink/LinkScene.h"
#include "tests/hostlink/ScriptedServer.h"

namespace kestwick::test {
namespace {

// A host computer that is always idle and takes every poke; R_DATA_M
// answers the reply given.
ScriptedServer::Script IdleHostComputer(const std::string& rDataM) {
    return [rDataM](int, const std::string& line) -> std::string {
        if (line.starts_with("POKE ")) return "OK \n";
        if (line.ends_with(" R_DATA_M")) return "OK " + rDataM + "\n";
        return "OK 0\n";
    };
}

void UseServer(LinkScene& scene, const ScriptedServer& server) {
    sim::UseTcpLink(*scene.factory, {server.Address(), "", std::chrono::milliseconds(2000)});
}

// The fourth field is the file; only an absolute path is taken.
class RequestReply : public ::testing::TestWithParam<std::string> {};

TEST_P(RequestReply, WithoutAnAbsolutePathFailsWith62) {
    const ScriptedServer server(IdleHostComputer(GetParam()));
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        UseServer(scene, server);
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        EXPECT_EQ(scene.listener->calls[0].error, Exchange::kFailed);
        EXPECT_EQ(scene.ErrorCodes(trace::kWzFromFLR), std::vector<int32_t>{62});
        // The reader never ran.
        EXPECT_TRUE(scene.Trace().Errors(trace::kAsciiToXml).empty());
        request->Free();
    });
}

INSTANTIATE_TEST_SUITE_P(Replies, RequestReply,
                         ::testing::Values("0|26|A|B,1|/srv/A|B_1.wzd", "0|26|DRILL_8,1|DRILL_8_1.wzd",
                                           "0|26|DRILL_8,1|", "0|26|DRILL_8,1|/srv/\x1B[2J.wzd"));

TEST(HostilePeer, ErrorTextWithEscapeBytesIsEscapedInTheReport) {
    const ScriptedServer server([](int, const std::string& line) -> std::string {
        if (line.starts_with("POKE "))
            return "ERR 5 \x1B]0;owned\x07\x1B[2J\xC2\x9B"
                   "2J\x9B"
                   "1mabgelehnt\n";
        return "OK 0\n";
    });
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        UseServer(scene, server);
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        const auto errors = scene.Trace().Errors(trace::kWzFromFLR);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].code, 30);
        EXPECT_NE(errors[0].text.find("\\x1B]0;owned\\x07\\x1B[2J\\u009B2J\\x9B1mabgelehnt"), std::string::npos)
            << errors[0].text;
        for (const auto& entry : scene.Trace().Errors()) {
            EXPECT_EQ(entry.text.find('\x1B'), std::string::npos);
            EXPECT_EQ(entry.text.find('\x9B'), std::string::npos);
        }
        request->Free();
    });
}

// The first connection answers its first request twice; the stray line
// must not become the reply to the next call.
TEST(HostilePeer, ReplyNoCallWaitedForEndsTheConnection) {
    const ScriptedServer server([](int connection, const std::string&) -> std::string {
        return connection == 1 ? "OK first\nOK stray\n" : "OK fresh\n";
    });
    sim::TcpLunet control({server.Address(), "", std::chrono::milliseconds(2000)});
    control.SetServiceTopic("Ostrac|RPC");
    control.SetItem("GetState");
    control.SetAction(host::kLunetRequest);
    EXPECT_EQ(control.Value(), "first");
    // The stray line is in by the time the next call starts: the server
    // sent both lines at once, and a reply of its own follows only a new
    // command.
    control.SetAction(host::kLunetRequest);
    EXPECT_EQ(control.Value(), "fresh");
    EXPECT_EQ(server.Connections(), 2);
}

// Identifiers that would change the fields of the value poked: refused
// before anything is poked or exported.
class ToolIdField : public ::testing::TestWithParam<std::string> {};

TEST_P(ToolIdField, IsRefusedBeforeAnythingIsPoked) {
    InFreshScene<LinkScene>([&](LinkScene& scene) {
        auto request = scene.NewRequest();
        EXPECT_NE(request->WzDataRequest(GetParam(), 1), 0);
        auto report = scene.NewReport();
        const xmldom::Document doc = xmldom::Document::parse(
            "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP1>1</TC_TP1></TC_TP></DataElem></ToolList>");
        EXPECT_NE(report->WzDataPoke(doc.documentElement(), 27, GetParam(), 1), 0);
        scene.Loop().RunUntil([] { return false; }, 2000);
        EXPECT_TRUE(scene.computer->Pokes().empty());
        EXPECT_TRUE(scene.listener->calls.empty());
        EXPECT_EQ(scene.ErrorCodes(trace::kWzFromFLR), std::vector<int32_t>{20});
        EXPECT_EQ(scene.ErrorCodes(trace::kWzToFLR), std::vector<int32_t>{20});
        request->Free();
        report->Free();
    });
}

INSTANTIATE_TEST_SUITE_P(Ids, ToolIdField,
                         ::testing::Values("A|B", "DRILL\n8", std::string("T\0X", 3), "\x1B[2J",
                                           "\xC2\x9B"
                                           "2J",
                                           "T\x9B"));

}  // namespace
}  // namespace kestwick::test
