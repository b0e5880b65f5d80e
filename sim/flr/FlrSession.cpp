/*
 * Turns the bytes of one connection into reply lines: Receive cuts them into lines, Handle checks
 * admission and parses each, and Run carries out a command on the host computer. Once a step
 * returns false, the remaining lines are not handled, but replies already appended to out stay
 * there for the caller to send.
 */
#include "sim/flr/FlrSession.h"

#include <utility>

#include <kestwick/base/Error.h>
#include "base/Text.h"

namespace kestwick::sim {

// Collects differences instead of stopping at the first one. "ab" and "ac" differ in one bit,
// which stays set; "ab" and "abc" start at 1, so equal leading bytes cannot make them match.
bool SameSecret(std::string_view a, std::string_view b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Reads token_, not the moved-from parameter, so token_ must stay declared before admitted_.
FlrSession::FlrSession(HostComputer& computer, std::string token, Log log)
    : computer_(computer), token_(std::move(token)), log_(std::move(log)), admitted_(token_.empty()) {}

void FlrSession::Say(const std::string& text) const {
    if (log_) log_(text);
}

bool FlrSession::Receive(std::string_view bytes, std::string& out) {
    lines_.Append(bytes);
    while (std::optional<std::string> line = lines_.NextLine()) {
        if (!Handle(*line, out)) return false;
        // Without a token admitted_ is true from the start, so this waits for a first handled
        // line, even a malformed one, before the connection counts as proven.
        proven_ = admitted_;
    }
    if (lines_.Overflowed()) {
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
            Say("connection without the right token closed");
            return false;
        }
        admitted_ = true;
        Say("token accepted");
        out += FormatReply({true, 0, ""}) + "\n";
        return true;
    }
    if (!command) {
        Say("refused: " + error);
        out += FormatReply({false, err::kInvalidArgument, error}) + "\n";
        // A malformed line within the limit costs only an error reply; a longer one also ends the
        // connection.
        return line.size() <= kMaxLineLength;
    }
    if (command->kind == FlrCommand::Kind::Token) {
        // A secret given again, or to a server without one, changes nothing.
        out += FormatReply({true, 0, ""}) + "\n";
        return true;
    }
    // Ends the session without a reply to this command, as a lost connection would.
    if (computer_.Faults().dropConnection) {
        Say("connection dropped");
        return false;
    }
    const FlrReply reply = Run(*command);
    out += FormatReply(reply) + "\n";
    return true;
}

FlrReply FlrSession::Run(const FlrCommand& command) {
    const bool poke = command.kind == FlrCommand::Kind::Poke;
    std::string said =
        poke ? "poke " + command.item + " = " + text::EscapeControls(command.value) : "request " + command.item;
    FlrReply reply{true, 0, ""};
    try {
        if (command.topic != kFlrServiceTopic) ThrowError(kFlrNoConnection, "Kein Dienst " + command.topic);
        if (poke) {
            computer_.Poke(command.item, command.value);
        } else {
            reply.text = computer_.Request(command.item);
            said += " -> " + text::EscapeControls(reply.text);
        }
    } catch (...) {
        const Error failure = CurrentError();
        // A failure numbered 0 is sent as kInternal, as 0 is the number of a successful reply; the
        // log keeps the 0.
        reply = {false, failure.number != 0 ? failure.number : err::kInternal, failure.description};
        said += " failed: " + text::EscapeControls(failure.description) + " (" + std::to_string(failure.number) + ")";
    }
    Say(said);
    return reply;
}

}  // namespace kestwick::sim
