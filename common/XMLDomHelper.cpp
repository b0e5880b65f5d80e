#include "common/XMLDomHelper.h"

#include <kestwick/base/Error.h>
#include "common/Trace.h"
#include "common/TraceModules.h"

namespace kestwick {

void xmlAttrAppend(const xmldom::Element& element, const std::string& name, const std::string& value) noexcept {
    try {
        if (!element) ThrowError(err::kMissingObject);
        element.setAttribute(name, value);
    } catch (...) {
        try {
            const Error error = CurrentError();
            // The caller learns nothing of a refusal; the report is all.
            (void)ReportFailure(trace::kXMLDomHelper, 7,
                                "XMLDomHelper.xmlAttrAppend( " + std::string(element ? "False" : "True") + ", " + name +
                                    ", " + value + " ) " + error.description);
        } catch (...) {
            // Without a trace service the refusal goes unreported; the
            // caller carries on either way.
        }
    }
}

}  // namespace kestwick
