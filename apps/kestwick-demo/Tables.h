// What the demo prints besides its narrative: the table of a container's
// places and the host computer's tool store.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kestwick::sim {
class HostComputer;
class SimContainer;
}  // namespace kestwick::sim

namespace kestwick::demo {

// The bits of the tool state that the component manages.
inline constexpr int16_t kToolLocked = 4;
inline constexpr int16_t kToolPrewarning = 16;

// What the numbers and names in the demo's lines stand for, printed once
// before the shift.
void PrintLegend(std::ostream& out);

// One row per place holding a stub: place, tool, duplo, tool state and the
// remaining life of each cutting edge; then how many places are free.
void PrintPlaces(std::ostream& out, const sim::SimContainer& container);

// The tool state as its number and the names of the bits the component
// manages: "6 (locked)".
std::string ToolStateText(int16_t state);

// The files of the host computer's tool store, sorted, each with what the
// shift made of it and the magazine place it names.
void PrintToolStore(std::ostream& out, const sim::HostComputer& computer);

}  // namespace kestwick::demo
