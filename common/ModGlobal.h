// Per-thread module data shared by every object of the component on a
// thread: the trace service reference, the instance counters and the view
// registry; plus the XPath value helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "host/Error.h"
#include "host/TraceService.h"
#include "xmldom/XmlDom.h"

namespace kestwick {

class ViewId;

// The thread's trace service, created through the host factory on first use
// and kept for the life of the thread. Throws 91 while the thread has no
// factory (and no service yet).
host::TraceService& Trace();

// "prefix" + description + " (" + number + ")": the text of a general
// failure report.
std::string FailureText(std::string_view prefix, const Error& error);
// Reports the failure being handled (call it only inside a catch block)
// with that text and returns the report number. When no report can be
// written it returns the failure's own number instead; it never throws.
int32_t ReportCurrentFailure(int32_t module, int32_t code, std::string_view prefix) noexcept;

// Instance counters, reported in this order by LogInstanceCounter.
enum class Counted { RPCContainer, RPCHandlingWorker, RPCPlaceDataWorker, ViewId, WzFromFLR };

int32_t InstanceCounter(Counted kind);
// Adds 1; an overflow throws Error 6 and leaves the counter unchanged.
void CountCreated(Counted kind);
void CountDestroyed(Counted kind) noexcept;

// Member that counts its owner's instances: one per live owner object.
template <Counted Kind>
class InstanceCount {
public:
    InstanceCount() { CountCreated(Kind); }
    InstanceCount(const InstanceCount&) : InstanceCount() {}
    InstanceCount& operator=(const InstanceCount&) { return *this; }
    ~InstanceCount() { CountDestroyed(Kind); }
};

// Writes every non-zero counter under module 4403; never fails.
void LogInstanceCounter() noexcept;

// The thread's view registry: ViewId records under unique keys compared
// without regard to case (ASCII letters, and the Latin-1 letters U+00C0..
// U+00DE against U+00E0..U+00FE in UTF-8), in insertion order, 1-based
// positions. An empty record is refused (91). The registry and its records
// are released when the thread ends.
int16_t GetViewIdCount();                                     // 6 above 32767
std::shared_ptr<ViewId> GetViewIdObjektByIndex(int16_t position);  // traced, nothing when invalid
void AddViewId(std::shared_ptr<ViewId> record, const std::string& key);  // 457
void RemoveViewIdByKey(const std::string& key);               // 5
void RemoveViewIdByIndex(int16_t position);                   // 9

// The text of the first element the XPath selects from the context node,
// or the default when the context is missing or nothing matches. Failures
// (invalid XPath, a match that is no element) are traced and give "".
std::string GetValFromXPath(const xmldom::Node& context, std::string_view xpath,
                            const std::string& defaultValue) noexcept;

// The numeric tail of a text ("11" of "TC_MOP11"), or the 16-bit integer
// -1 when the text does not end in a number. The tail grows one character
// at a time while it still reads as a number in the user's locale.
std::variant<int16_t, std::string> GetNumericSuffix(const std::string& text);

}  // namespace kestwick
