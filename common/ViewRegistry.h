// The thread's view registry: ViewId records under unique keys compared
// without regard to case (ASCII letters, and the Latin-1 letters U+00C0..
// U+00DE against U+00E0..U+00FE in UTF-8), in insertion order, 1-based
// positions. An empty record is refused (91). The registry and its records
// are released when the thread ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestwick {

class ViewId;

int16_t GetViewIdCount();                                                // 6 above 32767
std::shared_ptr<ViewId> GetViewIdObjektByIndex(int16_t position);        // traced, nothing when invalid
void AddViewId(std::shared_ptr<ViewId> record, const std::string& key);  // 457
void RemoveViewIdByKey(const std::string& key);                          // 5
void RemoveViewIdByIndex(int16_t position);                              // 9

}  // namespace kestwick
