// Support for the tool-data tests: a temporary folder per test, file
// helpers, and the reader run on a fresh stand-in host thread in a given
// number locale.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "sim/host/SimTraceService.h"
#include "tests/support/SimHostThread.h"
#include "tests/support/ThreadLocale.h"
#include "tooldata/modAsciiToXml.h"
#include "xmldom/XmlDom.h"

namespace kestwick::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestwick-tooldata-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // Writes the bytes to a file of that name and returns its path.
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline constexpr const char* kPlainLocale = "C";

// What a conversion gave: its result, the document's XML text and the
// trace of its thread.
struct Conversion {
    bool converted = false;
    std::string xml;
    std::shared_ptr<sim::SimTraceService> trace;
};

inline Conversion ConvertFile(const std::string& path, const char* locale = kPlainLocale) {
    Conversion result;
    result.trace = RunWithSimHost([&] {
        const ThreadLocale numbers(locale);
        const xmldom::Document doc = xmldom::Document::create();
        result.converted = AsciiToXml(path, doc);
        result.xml = doc.xml();
    });
    return result;
}

inline Conversion ConvertText(std::string_view bytes, const char* locale = kPlainLocale) {
    const TempDir dir;
    return ConvertFile(dir.Write("tool.wzd", bytes), locale);
}

// The XML text of a document built by the reader with that content.
inline std::string ToolList(const std::string& content) {
    const std::string open = "<ToolList dataFormat=\"krn510a\"";
    return content.empty() ? open + "/>" : open + ">" + content + "</ToolList>";
}

}  // namespace kestwick::test
