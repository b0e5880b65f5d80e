/*
 * Reads the whole file, strips one line end and refuses whatever is not a plain single-line token,
 * so that both ends compare the same bytes.
 */
#include "sim/flr/TokenFile.h"

#include <stdexcept>
#include <string_view>

#include <kestwick/base/Error.h>
#include "base/Files.h"
#include "base/Text.h"

namespace kestwick::sim {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error(path + ": " + why);
}

}  // namespace

std::string ReadTokenFile(const std::string& path) {
    std::string content;
    try {
        // Only a regular file, opened without blocking and refused from its
        // size or while it grows: a FIFO or /dev/zero stalls nobody.
        content = files::ReadAll(path, {.maxBytes = kMaxTokenFileBytes});
    } catch (const Error& failure) {
        Refuse(path, "cannot read the token file: " + failure.description);
    }
    std::string_view token = content;
    // Only one line end goes: "abc\r\n" gives "abc", while "abc\n\n" keeps an LF and is refused
    // below. A CR without LF stays and is refused as a control character.
    if (token.ends_with('\n')) {
        token.remove_suffix(1);
        if (token.ends_with('\r')) token.remove_suffix(1);
    }
    if (token.find('\n') != std::string_view::npos) Refuse(path, "the token file holds more than one line");
    if (token.empty()) Refuse(path, "the token file holds no token");
    if (text::Trim(token, " \t") != token) Refuse(path, "the token begins or ends with a blank");
    for (const char c : token) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20;
        // unsigned, they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) Refuse(path, "the token holds a control character");
    }
    return std::string(token);
}

}  // namespace kestwick::sim
