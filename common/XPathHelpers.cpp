#include "common/XPathHelpers.h"

#include "common/Numbers.h"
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
    const std::string separator = LocaleDecimalSeparator();
    std::size_t length = 0;
    while (length < text.size() && ParseNumber(std::string_view(text).substr(text.size() - length - 1), separator)) {
        ++length;
    }
    if (length == 0) return int16_t{-1};
    return text.substr(text.size() - length);
}

}  // namespace kestwick
