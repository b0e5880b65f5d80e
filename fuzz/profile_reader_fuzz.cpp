// Fuzz target of the profile reader: any bytes as the text of
// "Version.txt". A value found is a part of the text, and the value the
// version line takes from it holds at most 499 characters.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "common/ProfileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestwick;
    const std::string_view profile(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> value = FindProfileValue(profile, "Velmora_1", "PBuild");
    if (!value) return 0;
    if (profile.find(*value) == std::string_view::npos) std::abort();
    if (text::Utf8Length(text::Utf8Left(*value, 499)) > 499) std::abort();
    return 0;
}
