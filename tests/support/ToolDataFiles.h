// Support for the tool-data tests: file helpers, and the reader run on a
// fresh stand-in host thread in a given number locale.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/SimTraceService.h"
#include "sim/support/TempFolder.h"
#include "tests/support/SimHostThread.h"
#include "tests/support/ThreadLocale.h"
#include "tooldata/modAsciiToXml.h"

namespace kestwick::test {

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
    const sim::TempFolder dir;
    return ConvertFile(dir.Write("tool.wzd", bytes), locale);
}

// The XML text of a document built by the reader with that content.
inline std::string ToolList(const std::string& content) {
    const std::string open = "<ToolList dataFormat=\"krn510a\"";
    return content.empty() ? open + "/>" : open + ">" + content + "</ToolList>";
}

}  // namespace kestwick::test
