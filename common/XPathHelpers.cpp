#include "common/XPathHelpers.h"

#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick {

std::string GetValFromXPath(const xmldom::Node& context, std::string_view xpath,
                            const std::string& defaultValue) noexcept {
    try {
        if (!context) return defaultValue;
        const xmldom::Node match = context.selectSingleNode(xpath);
        if (!match) return defaultValue;
        // Only an element's value is taken; an attribute or text node that
        // the path selects is a mismatch.
        if (!match.isElement()) ThrowError(err::kTypeMismatch);
        return match.nodeTypedValue();
    } catch (...) {
        // The caller learns of the failure from the empty value.
        (void)ReportCurrentFailure(trace::kModGlobal, 20, "modGlobal.GetValFromXPath: ");
        return std::string();
    }
}

std::variant<int16_t, std::string> GetNumericSuffix(const std::string& text) {
    // Read once from the end: the tail of plain digits, whatever the locale
    // reads as a number around them.
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    if (start == text.size()) return int16_t{-1};
    return text.substr(start);
}

}  // namespace kestwick
