// A few tools as the host computer keeps them, for flr-server's
// --sample-tools and for demos: one ASCII tool-data file each.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestwick::sim {

class HostComputer;

struct SampleTool {
    std::string_view toolId;
    int16_t duploNo;
    std::string_view file;  // the tool's ASCII tool-data file
};

std::span<const SampleTool> SampleTools();

// Stores every sample tool in the host computer's tool store.
void StoreSampleTools(const HostComputer& computer);

}  // namespace kestwick::sim
