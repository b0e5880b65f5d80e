// The line protocol between the TCP link control and flr-server (described
// in PROTOCOL.md): one command line, one reply line, lines ended by LF and
// at most kMaxLineLength bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestwick::sim {

// Bytes of a line without its LF.
inline constexpr std::size_t kMaxLineLength = 4096;

struct FlrCommand {
    enum class Kind { Token, Client, Request, Poke };
    Kind kind = Kind::Request;
    std::string topic;
    std::string item;
    std::string value;  // the token of Token, the identity of Client, the data of Poke
};

// Whether a text can be a client's identity: 1 to 64 ASCII letters,
// digits, ".", "_" and "-".
bool IsClientId(std::string_view id);

// Parses a command line (without LF; a CR before it is dropped). Nothing,
// with the reason in error, for a line that is no command.
std::optional<FlrCommand> ParseCommand(std::string_view line, std::string& error);
// The line of a command, without LF; nothing when a field holds CR or LF,
// a topic or item is empty or holds a blank, or the line would be too long.
std::optional<std::string> FormatCommand(const FlrCommand& command);

struct FlrReply {
    bool ok = false;
    int32_t number = 0;  // errors only
    std::string text;    // the value, or the error's description
};

// "OK " + value, or "ERR " + number + " " + text (CR and LF become blanks;
// the line is cut to kMaxLineLength).
std::string FormatReply(const FlrReply& reply);
std::optional<FlrReply> ParseReply(std::string_view line);

// Collects received bytes and hands out whole lines; each byte is moved
// and searched once, however many lines one receive brings.
class LineBuffer {
public:
    void Append(std::string_view bytes);
    // The next whole line without its LF; nothing while none is complete.
    std::optional<std::string> NextLine();
    // Whether the bytes received so far hold a line longer than the limit.
    bool Overflowed() const;
    // Whether bytes wait that no line handed out yet holds.
    bool HoldsBytes() const { return pending_.size() > begin_; }

private:
    std::string pending_;
    std::size_t begin_ = 0;    // where the bytes not handed out yet begin
    std::size_t scanned_ = 0;  // bytes of pending_ known to hold no LF
};

}  // namespace kestwick::sim
