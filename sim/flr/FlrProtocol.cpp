#include "sim/flr/FlrProtocol.h"

#include <algorithm>
#include <charconv>

#include "base/Text.h"

namespace kestwick::sim {

namespace {

constexpr std::string_view kOk = "OK";
constexpr std::string_view kErr = "ERR";

// Two blanks in a row make NextWord give an empty word, which this check then refuses as a topic
// or item.
bool IsField(std::string_view field) {
    return !field.empty() && field.find_first_of(" \r\n") == std::string_view::npos;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The text up to the first blank, and the rest after it.
std::string_view NextWord(std::string_view& rest) {
    const std::size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    // Only one blank is dropped: "A  B" gives "A" and leaves " B". Without a blank the whole text
    // is the word and the rest is empty.
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return word;
}

std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool IsClientId(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || text::IsDigit(c) || c == '.' || c == '_' || c == '-';
    });
}

std::optional<FlrCommand> ParseCommand(std::string_view line, std::string& error) {
    line = WithoutCr(line);
    if (line.size() > kMaxLineLength) {
        error = "Zeile zu lang";
        return std::nullopt;
    }
    if (HasLineBreak(line)) {
        error = "Zeilenumbruch in der Zeile";
        return std::nullopt;
    }
    std::string_view rest = line;
    const std::string_view verb = NextWord(rest);
    FlrCommand command;
    if (verb == "TOKEN" || verb == "CLIENT") {
        command.kind = verb == "TOKEN" ? FlrCommand::Kind::Token : FlrCommand::Kind::Client;
        command.value = rest;
        return command;
    }
    if (verb == "REQUEST" || verb == "POKE") {
        command.kind = verb == "POKE" ? FlrCommand::Kind::Poke : FlrCommand::Kind::Request;
        const bool poke = command.kind == FlrCommand::Kind::Poke;
        command.topic = NextWord(rest);
        if (poke) {
            // The value is the rest of the line after one blank, blanks and all.
            const std::size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) {
                error = "POKE ohne Wert";
                return std::nullopt;
            }
            command.item = rest.substr(0, blank);
            command.value = rest.substr(blank + 1);
        } else {
            command.item = rest;
        }
        if (!IsField(command.topic) || !IsField(command.item)) {
            error = "Thema oder Item fehlt";
            return std::nullopt;
        }
        return command;
    }
    error = "unbekannter Befehl";
    return std::nullopt;
}

std::optional<std::string> FormatCommand(const FlrCommand& command) {
    std::string line;
    switch (command.kind) {
    case FlrCommand::Kind::Token: line = "TOKEN " + command.value; break;
    case FlrCommand::Kind::Client: line = "CLIENT " + command.value; break;
    case FlrCommand::Kind::Request:
        if (!IsField(command.topic) || !IsField(command.item)) return std::nullopt;
        line = "REQUEST " + command.topic + " " + command.item;
        break;
    case FlrCommand::Kind::Poke:
        if (!IsField(command.topic) || !IsField(command.item)) return std::nullopt;
        line = "POKE " + command.topic + " " + command.item + " " + command.value;
        break;
    }
    if (HasLineBreak(command.value) || line.size() > kMaxLineLength) return std::nullopt;
    return line;
}

std::string FormatReply(const FlrReply& reply) {
    std::string line = reply.ok ? std::string(kOk) + " " + reply.text
                                : std::string(kErr) + " " + std::to_string(reply.number) + " " + reply.text;
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // A longer line would be refused by ParseReply, so a long text arrives shortened rather than
    // not at all.
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    return line;
}

std::optional<FlrReply> ParseReply(std::string_view line) {
    line = WithoutCr(line);
    if (line.size() > kMaxLineLength || HasLineBreak(line)) return std::nullopt;
    std::string_view rest = line;
    const std::string_view verb = NextWord(rest);
    if (verb == kOk) return FlrReply{true, 0, std::string(rest)};
    if (verb != kErr) return std::nullopt;
    const std::string_view number = NextWord(rest);
    FlrReply reply{false, 0, std::string(rest)};
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), reply.number);
    // The number must fill its whole word and differ from 0: "ERR 75 text" passes, while "ERR 75x
    // text" and "ERR 0 text" are refused. A number too large for int32_t sets error.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || reply.number == 0) {
        return std::nullopt;
    }
    return reply;
}

void LineBuffer::Append(std::string_view bytes) {
    // Lines handed out go before new bytes come, once per receive.
    pending_.erase(0, begin_);
    // begin_ never exceeds scanned_, so this cannot wrap. With "OK 1\nOK" and the first line
    // handed out, begin_ is 5 and scanned_ 7 after a further search; here they become 0 and 2.
    scanned_ -= begin_;
    begin_ = 0;
    pending_.append(bytes);
}

std::optional<std::string> LineBuffer::NextLine() {
    const std::size_t lf = pending_.find('\n', scanned_);
    if (lf == std::string::npos) {
        // The next search starts behind the bytes already looked at, so a line that arrives in
        // many pieces is not searched again from its start.
        scanned_ = pending_.size();
        return std::nullopt;
    }
    std::string line = pending_.substr(begin_, lf - begin_);
    begin_ = scanned_ = lf + 1;
    return line;
}

bool LineBuffer::Overflowed() const {
    const std::size_t lf = pending_.find('\n', begin_);
    // Only the first waiting line is measured, up to its LF or the end of the bytes: 4096 bytes
    // without LF still pass, 4097 do not.
    return (lf == std::string::npos ? pending_.size() : lf) - begin_ > kMaxLineLength;
}

}  // namespace kestwick::sim
