// The profile-string reader: values of INI-style text ("[section]" lines,
// "key=value" lines, ";" comments), as the version file holds them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestwick {

// The value of key in the first section named section (names compared
// without letter case), trimmed and without a pair of enclosing quotes;
// nothing when the section or the key is missing. A UTF-8 byte-order mark
// and CRLF line ends are allowed.
std::optional<std::string> FindProfileValue(std::string_view profile, std::string_view section, std::string_view key);

// The value of a key in a section of the file at path, at most maxChars
// characters; the default (cut alike) when the file cannot be read or the
// section or key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t maxChars, const std::string& path);

}  // namespace kestwick
