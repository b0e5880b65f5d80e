// The location codes of recorded failure reports, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/host/SimTraceService.h"

namespace kestwick::test {

inline std::vector<int32_t> ErrorCodes(const std::vector<sim::TraceEntry>& errors) {
    std::vector<int32_t> codes;
    for (const auto& entry : errors) codes.push_back(entry.code);
    return codes;
}

}  // namespace kestwick::test
