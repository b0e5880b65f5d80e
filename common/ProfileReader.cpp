#include "common/ProfileReader.h"

#include <kestwick/base/Error.h>
#include "base/Files.h"
#include "base/Text.h"

namespace kestwick {

namespace {

// A value enclosed in a pair of matching quotes is taken without them.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The name of a section header line ("[name]"), nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return text::Trim(line.substr(1, close - 1));
}

// The next line of the text (without its line feed), which is consumed.
std::string_view NextLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view profile, std::string_view section, std::string_view key) {
    if (profile.starts_with("\xEF\xBB\xBF")) profile.remove_prefix(3);  // UTF-8 byte-order mark
    bool inSection = false;
    while (!profile.empty()) {
        const std::string_view line = text::Trim(NextLine(profile));
        if (const auto name = SectionName(line)) {
            if (inSection) return std::nullopt;  // only the first section of that name counts
            inSection = text::EqualsIgnoringCase(*name, section);
            continue;
        }
        if (!inSection || line.empty() || line.front() == ';') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (text::EqualsIgnoringCase(text::Trim(line.substr(0, equals)), key)) {
            return std::string(Unquote(text::Trim(line.substr(equals + 1))));
        }
    }
    return std::nullopt;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t maxChars, const std::string& path) {
    std::optional<std::string> value;
    try {
        value = FindProfileValue(files::ReadAll(path), section, key);
    } catch (const Error&) {
        // A missing or unreadable file holds no value: the default stands.
    }
    return text::Utf8Left(value ? *value : defaultValue, maxChars);
}

}  // namespace kestwick
