// The line protocol of flr-server: commands and replies as lines, line
// framing with its length limit, and a session with and without secret.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/flr/FlrProtocol.h"
#include "sim/flr/FlrSession.h"
#include "sim/flr/SampleTools.h"
#include "sim/support/TempFolder.h"

namespace kestwick::sim {
namespace {

// Takes the line protocol from single lines up to whole sessions. ParseCommand and FormatCommand
// turn lines into commands and back, ParseReply and FormatReply do so for answers, and LineBuffer
// cuts received bytes into lines. FlrSession joins these: Receive takes bytes as they arrive, adds
// the replies to out and returns false when the connection is to be closed. A session keeps its
// unfinished line, its secret check and its client name between calls, while the jobs live in the
// HostComputer that sessions share.
TEST(Protocol, CommandLines) {
    struct Case {
        std::string line;
        std::optional<FlrCommand> command;
    };
    using K = FlrCommand::Kind;
    // One carriage return at the end is dropped, but one inside the line is refused. A poke's
    // value starts after the single blank behind the item and keeps all further blanks, so
    // "R_DATA_H  two" gives " two". That blank must be there even for an empty value. Topics and
    // items cannot hold blanks, and command words must be in capitals.
    const std::vector<Case> cases = {
        {"REQUEST Ostrac|RPC GetState", FlrCommand{K::Request, "Ostrac|RPC", "GetState", ""}},
        {"REQUEST Ostrac|RPC GetState\r", FlrCommand{K::Request, "Ostrac|RPC", "GetState", ""}},
        {"POKE Ostrac|RPC T_DATA_H -|26|A B,1", FlrCommand{K::Poke, "Ostrac|RPC", "T_DATA_H", "-|26|A B,1"}},
        {"POKE Ostrac|RPC GetState ", FlrCommand{K::Poke, "Ostrac|RPC", "GetState", ""}},
        {"POKE Ostrac|RPC R_DATA_H  two  blanks ", FlrCommand{K::Poke, "Ostrac|RPC", "R_DATA_H", " two  blanks "}},
        {"TOKEN a b", FlrCommand{K::Token, "", "", "a b"}},
        {"TOKEN", FlrCommand{K::Token, "", "", ""}},
        {"REQUEST Ostrac|RPC", std::nullopt},
        {"REQUEST Ostrac|RPC Get State", std::nullopt},
        {"REQUEST  GetState", std::nullopt},
        {"POKE Ostrac|RPC T_DATA_H", std::nullopt},
        {"request Ostrac|RPC GetState", std::nullopt},
        {"", std::nullopt},
        {"REQUEST Ostrac|RPC Get\rState", std::nullopt},
        {"POKE Ostrac|RPC T_DATA_H " + std::string(kMaxLineLength, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<FlrCommand> command = ParseCommand(c.line, error);
        // This has to stop the test on a mismatch, because the lines below read both commands
        // without asking again.
        ASSERT_EQ(command.has_value(), c.command.has_value()) << c.line;
        if (!command) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(command->kind, c.command->kind) << c.line;
        EXPECT_EQ(command->topic, c.command->topic) << c.line;
        EXPECT_EQ(command->item, c.command->item) << c.line;
        EXPECT_EQ(command->value, c.command->value) << c.line;
        // What the client writes reads back as the same command.
        const std::optional<std::string> line = FormatCommand(*command);
        ASSERT_TRUE(line.has_value()) << c.line;
        EXPECT_TRUE(ParseCommand(*line, error).has_value()) << *line;
    }
}

TEST(Protocol, ClientRefusesCommandsNoLineCanCarry) {
    using K = FlrCommand::Kind;
    // Sent as it is, this value would reach the server as two lines, the second read as a command
    // of its own.
    EXPECT_FALSE(FormatCommand({K::Poke, "Ostrac|RPC", "T_DATA_H", "two\nlines"}));
    EXPECT_FALSE(FormatCommand({K::Poke, "Ostrac|RPC", "T DATA", "x"}));
    EXPECT_FALSE(FormatCommand({K::Request, "", "GetState", ""}));
    // The value alone fills the limit, so the line with its command word, topic and item is too
    // long.
    EXPECT_FALSE(FormatCommand({K::Poke, "Ostrac|RPC", "T_DATA_H", std::string(kMaxLineLength, 'x')}));
    EXPECT_FALSE(FormatCommand({K::Token, "", "", "a\rb"}));
}

TEST(Protocol, ReplyLines) {
    EXPECT_EQ(FormatReply({true, 0, "0|26|A,1|/x"}), "OK 0|26|A,1|/x");
    EXPECT_EQ(FormatReply({true, 0, ""}), "OK ");
    // A line break in the text becomes a blank, since the rest would otherwise be read as the next
    // reply.
    EXPECT_EQ(FormatReply({false, 5, "zwei\nZeilen"}), "ERR 5 zwei Zeilen");
    // An overlong reply is cut, not refused, and the limit includes the leading "OK ".
    EXPECT_EQ(FormatReply({true, 0, std::string(2 * kMaxLineLength, 'x')}).size(), kMaxLineLength);

    // Only the first blank after OK is a separator, so the second one belongs to the text.
    const auto ok = ParseReply("OK  lead");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->ok);
    EXPECT_EQ(ok->text, " lead");
    const auto bare = ParseReply("OK");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->text, "");
    const auto error = ParseReply("ERR 282 Keine Verbindung");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->ok);
    EXPECT_EQ(error->number, 282);
    EXPECT_EQ(error->text, "Keine Verbindung");
    // An error needs a number that is not 0 and fits its type. OKAY shows that the word must end
    // after OK.
    for (const char* bad : {"ERR", "ERR x y", "ERR 0 none", "ERR 99999999999 big", "OKAY", "", "ok 1"}) {
        EXPECT_FALSE(ParseReply(bad)) << bad;
    }
}

TEST(Protocol, LineBufferHandsOutWholeLinesAndSeesOverlongOnes) {
    LineBuffer buffer;
    buffer.Append("REQ");
    EXPECT_FALSE(buffer.NextLine());
    // The first line is completed from two pieces, and the last piece, PO, stays behind until its
    // line end arrives.
    buffer.Append("UEST a b\nPOKE a b c\nPO");
    EXPECT_EQ(buffer.NextLine(), "REQUEST a b");
    EXPECT_EQ(buffer.NextLine(), "POKE a b c");
    EXPECT_FALSE(buffer.NextLine());
    EXPECT_TRUE(buffer.HoldsBytes());
    EXPECT_FALSE(buffer.Overflowed());
    buffer.Append("KE\n");
    EXPECT_EQ(buffer.NextLine(), "POKE");
    EXPECT_FALSE(buffer.HoldsBytes());
    // Many lines in one receive, then one over the limit.
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += std::to_string(i) + "\n";
    buffer.Append(lines);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(buffer.NextLine(), std::to_string(i));
    // The buffer is empty here, so it now holds exactly the limit without a line end. That is
    // still allowed, and one byte more is not.
    buffer.Append(std::string(kMaxLineLength, 'x'));
    EXPECT_FALSE(buffer.Overflowed());
    buffer.Append("x");
    EXPECT_TRUE(buffer.Overflowed());
}

struct SessionScene {
    TempFolder folder;
    // With no busy polls, a state request sent right after a poke already answers 0, so whole
    // exchanges fit into one Receive.
    HostComputer computer{{folder.Path() + "/tools", folder.Path() + "/exchange", 0}};
    std::vector<std::string> log;
    FlrSession Session(const std::string& token) {
        // The session logs through a pointer to this scene, so the scene must outlive its sessions
        // and must not be moved.
        return FlrSession(computer, token, [this](const std::string& line) { log.push_back(line); });
    }
};

TEST(Session, ServesCommandsLineByLine) {
    SessionScene scene;
    StoreSampleTools(scene.computer);
    FlrSession session = scene.Session("");
    std::string out;
    // The second command is cut in the middle of GetState. Its reply appears only after the next
    // call brings the rest, and out collects the replies of both calls.
    EXPECT_TRUE(session.Receive("POKE Ostrac|RPC T_DATA_H -|26|DRILL_8,1\nREQUEST Ostrac|RPC GetSt", out));
    // A wrong topic, an unknown item and an unknown command each get an error line, but the
    // session stays open and goes on with the next line.
    EXPECT_TRUE(session.Receive("ate\nREQUEST Other GetState\nREQUEST Ostrac|RPC Nope\nHELLO\n", out));
    EXPECT_EQ(out,
              "OK \nOK 0\nERR 282 Kein Dienst Other\nERR 5 Item kann nicht gelesen werden: Nope\n"
              "ERR 5 unbekannter Befehl\n");
    EXPECT_EQ(scene.log.front(), "poke T_DATA_H = -|26|DRILL_8,1");
}

TEST(Session, OverlongLineIsAnsweredAndClosed) {
    SessionScene scene;
    FlrSession session = scene.Session("");
    std::string out;
    // There is no line end in these bytes: the session gives up as soon as the limit is passed and
    // does not wait for one.
    EXPECT_FALSE(session.Receive(std::string(kMaxLineLength + 1, 'x'), out));
    EXPECT_EQ(out, "ERR 5 Zeile zu lang\n");
}

TEST(Session, SecretComesFirstOrTheConnectionClosesWithoutAnswer) {
    SessionScene scene;
    const std::string secret = "kw-secret";
    // These are a command before the secret, a wrong letter case, a trailing blank, an empty
    // secret and an overlong line. The last gets no answer here, although a session without secret
    // does answer it.
    const std::vector<std::string> firsts = {"REQUEST Ostrac|RPC GetState\n", "TOKEN kw-secreT\n", "TOKEN kw-secret \n",
                                             "TOKEN\n", std::string(kMaxLineLength + 1, 'x')};
    for (const std::string& first : firsts) {
        FlrSession session = scene.Session(secret);
        std::string out;
        EXPECT_FALSE(session.Receive(first, out)) << first;
        EXPECT_EQ(out, "") << first;
    }
    FlrSession session = scene.Session(secret);
    std::string out;
    // The command arrives together with the secret and is served in the same call. The carriage
    // return is not taken as part of the secret.
    EXPECT_TRUE(session.Receive("TOKEN kw-secret\r\nREQUEST Ostrac|RPC GetState\n", out));
    EXPECT_EQ(out, "OK \nOK 0\n");
    // The log is shared by all sessions above, so it covers the refused tries as well as the
    // accepted one.
    for (const std::string& line : scene.log) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(Session, ClientIsNamedOnceBeforeTheFirstCommand) {
    struct Case {
        std::string lines;
        std::string replies;
    };
    const std::string again = "ERR 5 Kennung nur einmal und vor dem ersten Befehl\n";
    // A name takes letters, digits, dots, hyphens and underscores, up to 64 characters. It must
    // precede every command of the session, and a refused name does not close the connection.
    const std::vector<Case> cases = {
        {"CLIENT A-1.x_y\nREQUEST Ostrac|RPC GetState\n", "OK \nOK 0\n"},
        {"CLIENT A\nCLIENT B\n", "OK \n" + again},
        {"REQUEST Ostrac|RPC GetState\nCLIENT A\n", "OK 0\n" + again},
        {"CLIENT\n", "ERR 5 Kennung ungültig\n"},
        {"CLIENT a b\n", "ERR 5 Kennung ungültig\n"},
        {"CLIENT a|b\n", "ERR 5 Kennung ungültig\n"},
        {"CLIENT " + std::string(65, 'a') + "\n", "ERR 5 Kennung ungültig\n"},
        {"CLIENT " + std::string(64, 'a') + "\n", "OK \n"},
    };
    SessionScene scene;
    for (const Case& c : cases) {
        FlrSession session = scene.Session("");
        std::string out;
        EXPECT_TRUE(session.Receive(c.lines, out)) << c.lines;
        EXPECT_EQ(out, c.replies) << c.lines;
    }
}

// Sessions that present one client share its request; one that presents
// none is a client of its own.
TEST(Session, SessionsOfOneClientShareItsRequest) {
    SessionScene scene;
    StoreSampleTools(scene.computer);
    std::string out;
    {
        // This session ends with its block, before the reply is asked for. The request survives
        // because the computer keeps it under the client's name, not in the session.
        FlrSession poke = scene.Session("");
        EXPECT_TRUE(poke.Receive("CLIENT A\nPOKE Ostrac|RPC T_DATA_H -|26|DRILL_8,1\n", out));
    }
    FlrSession reply = scene.Session("");
    FlrSession other = scene.Session("");
    out.clear();
    EXPECT_TRUE(reply.Receive("CLIENT A\nREQUEST Ostrac|RPC R_DATA_M\n", out));
    EXPECT_TRUE(out.starts_with("OK \nOK 0|26|DRILL_8,1|")) << out;
    out.clear();
    EXPECT_TRUE(other.Receive("REQUEST Ostrac|RPC R_DATA_M\n", out));
    // The session without a name finds no data, so the item answers with its own name.
    EXPECT_EQ(out, "OK R_DATA_M\n");
}

// Items, values and texts from peers reach the log escaped, so that no
// peer can act on the terminal or the program that shows the log.
TEST(Session, PeersTextsAreEscapedInTheLog) {
    SessionScene scene;
    FlrSession session = scene.Session("");
    std::string out;
    EXPECT_TRUE(
        session.Receive("REQUEST Ostrac|RPC \x1B]0;owned\x07\n"
                        "POKE Ostrac|RPC \x1B[2J \x1B[1;1H\x7F\n"
                        "POKE Ostrac|RPC T_DATA_H -|26|\x1B[31m,1\n"
                        "REQUEST \x1B[H RPC\n",
                        out));
    // Every command leaves one entry, including those refused for their item, tool id or topic, so
    // refused texts must be escaped too.
    ASSERT_EQ(scene.log.size(), 4u);
    EXPECT_EQ(scene.log[0].find("request \\x1B]0;owned\\x07"), 0u) << scene.log[0];
    EXPECT_EQ(scene.log[1].find("poke \\x1B[2J = \\x1B[1;1H\\x7F"), 0u) << scene.log[1];
    for (const std::string& line : scene.log) {
        for (const char c : line) {
            // Plain char may be signed, and bytes from 0x80 up would then compare as negative and
            // fail the check. Those bytes pass here; the next test deals with the ones that act as
            // controls.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << line;
        }
    }
}

// A C1 control (CSI, C2 9B in UTF-8) acts on a terminal as ESC [ does.
TEST(Session, PeersC1ControlsAreEscapedInTheLog) {
    SessionScene scene;
    FlrSession session = scene.Session("");
    std::string out;
    // The literal is split because the 2 would otherwise be read as a further digit of the hex
    // escape before it.
    EXPECT_TRUE(
        session.Receive("REQUEST Ostrac|RPC \xC2\x9B"
                        "2J\n",
                        out));
    ASSERT_EQ(scene.log.size(), 1u);
    EXPECT_EQ(scene.log[0].find('\xC2'), std::string::npos) << scene.log[0];
}

// A text that merely begins like the other does not match, whichever of the two is longer, and an
// empty text matches only another empty one.
TEST(Session, SameSecretComparesWholeTexts) {
    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_TRUE(SameSecret("", ""));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    EXPECT_FALSE(SameSecret("abc", "ab"));
    EXPECT_FALSE(SameSecret("", "a"));
}

}  // namespace
}  // namespace kestwick::sim
