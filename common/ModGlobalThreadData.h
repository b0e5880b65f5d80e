// The per-thread module data that owns objects: the trace service reference.
// Private to common/: Trace.cpp works on it.
#pragma once

#include <memory>

namespace kestwick::host {
class TraceService;
}

namespace kestwick {

struct ModGlobalThreadData {
    std::shared_ptr<host::TraceService> trace;
};

ModGlobalThreadData& ThisThreadData();

}  // namespace kestwick
