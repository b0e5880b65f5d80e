// The per-thread module data that owns objects: the trace service reference
// and the view registry's storage. Private to common/: Trace.cpp and
// ViewRegistry.cpp work on it.
#pragma once

#include <memory>
#include <vector>

#include "common/ViewRegistry.h"

namespace kestwick::host {
class TraceService;
}

namespace kestwick {

// The registry is declared after the trace reference and is therefore
// destroyed first: records released at thread exit find the trace service
// still in place.
struct ModGlobalThreadData {
    std::shared_ptr<host::TraceService> trace;
    std::vector<ViewIdEntry> views;
};

ModGlobalThreadData& ThisThreadData();

}  // namespace kestwick
