/*
 * Turns a connection's raw bytes into command lines and their results into reply lines appended to
 * the caller's buffer. Receive passes each whole line to Handle, which admits nothing but the
 * right token until admitted_ is set, then sends the line on to Present or Run. A false result
 * means the connection has to close, and replies already appended still stand.
 */
#include "sim/flr/FlrSession.h"

#include <utility>

#include <kestwick/base/Error.h>
#include "base/Text.h"

namespace kestwick::sim {

bool SameSecret(std::string_view a, std::string_view b) {
    // A length mismatch is noted here because the loop covers only the common length: "abc" and
    // "abcd" agree in all three compared bytes, yet differ.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The members are initialised in declaration order, so admitted_ reads token_ after the move has
// filled it.
FlrSession::FlrSession(HostComputer& computer, std::string token, Log log)
    : computer_(computer),
      token_(std::move(token)),
      log_(std::move(log)),
      client_(computer_.NewClient()),
      admitted_(token_.empty()) {}

FlrSession::~FlrSession() {
    // A presented identity can be named by a later connection, so its jobs stay.
    if (!presented_) computer_.ForgetClient(client_);
}

void FlrSession::Say(const std::string& text) const {
    if (log_ && admitted_) log_(text);
}

bool FlrSession::Receive(std::string_view bytes, std::string& out) {
    received_.Append(bytes);
    while (std::optional<std::string> line = received_.NextLine()) {
        ++lines_;
        if (!Handle(*line, out)) return false;
        // Skipped when Handle fails, so a refused first line proves nothing.
        proven_ = admitted_;
    }
    if (received_.Overflowed()) {
        // Say is silent before admission, so the reason is kept for Refusal instead.
        if (!admitted_) refusal_ = "line too long";
        Say("line over " + std::to_string(kMaxLineLength) + " bytes, connection closed");
        if (admitted_) out += FormatReply({false, err::kInvalidArgument, "Zeile zu lang"}) + "\n";
        return false;
    }
    return true;
}

bool FlrSession::Handle(const std::string& line, std::string& out) {
    std::string error;
    const std::optional<FlrCommand> command = ParseCommand(line, error);
    if (!admitted_) {
        // Whatever else comes first is closed without an answer.
        if (!command || command->kind != FlrCommand::Kind::Token || !SameSecret(command->value, token_)) {
            refusal_ = "without the right token";
            return false;
        }
        // Set before Say, which would otherwise drop the line.
        admitted_ = true;
        Say("token accepted");
        out += FormatReply({true, 0, ""}) + "\n";
        return true;
    }
    if (!command) {
        Say("refused: " + error);
        out += FormatReply({false, err::kInvalidArgument, error}) + "\n";
        return line.size() <= kMaxLineLength;
    }
    if (command->kind == FlrCommand::Kind::Token) {
        // A secret given again, or to a server without one, changes nothing.
        out += FormatReply({true, 0, ""}) + "\n";
        return true;
    }
    if (command->kind == FlrCommand::Kind::Client) {
        out += FormatReply(Present(command->value)) + "\n";
        return true;
    }
    // Tested after the token and client lines, which are therefore still answered under this
    // fault.
    if (computer_.Faults().dropConnection) {
        Say("connection dropped");
        return false;
    }
    // Counted before it runs, so a failed command also rules out a later Present.
    ++commands_;
    const FlrReply reply = Run(*command);
    out += FormatReply(reply) + "\n";
    return true;
}

// A connection takes the client's identity before its first command, once:
// its commands until then would belong to a client nobody else can reach.
FlrReply FlrSession::Present(const std::string& client) {
    if (presented_ || commands_ > 0) {
        Say("refused: client named again or after a command");
        return {false, err::kInvalidArgument, "Kennung nur einmal und vor dem ersten Befehl"};
    }
    if (!IsClientId(client)) {
        Say("refused: client " + text::EscapeControls(client));
        return {false, err::kInvalidArgument, "Kennung ungültig"};
    }
    // The key from NewClient is given up here, since the destructor forgets nothing once
    // presented_ is set.
    computer_.ForgetClient(client_);
    client_ = client;
    presented_ = true;
    Say("client " + client_);
    return {true, 0, ""};
}

FlrReply FlrSession::Run(const FlrCommand& command) {
    const bool poke = command.kind == FlrCommand::Kind::Poke;
    // Only the log gets escaped text; the host computer receives the raw item and value.
    const std::string item = text::EscapeControls(command.item);
    std::string said = poke ? "poke " + item + " = " + text::EscapeControls(command.value) : "request " + item;
    FlrReply reply{true, 0, ""};
    try {
        // Thrown inside the try, so a wrong topic becomes a failed reply with number 282 and the
        // connection stays open.
        if (command.topic != kFlrServiceTopic) ThrowError(kFlrNoConnection, "Kein Dienst " + command.topic);
        if (poke) {
            computer_.Poke(command.item, command.value, client_);
        } else {
            reply.text = computer_.Request(command.item, client_);
            said += " -> " + text::EscapeControls(reply.text);
        }
    } catch (...) {
        const Error failure = CurrentError();
        // Number 0 marks success in replies, so a failure without a number is sent as kInternal.
        reply = {false, failure.number != 0 ? failure.number : err::kInternal, failure.description};
        said += " failed: " + text::EscapeControls(failure.description) + " (" + std::to_string(failure.number) + ")";
    }
    Say(said);
    return reply;
}

}  // namespace kestwick::sim
