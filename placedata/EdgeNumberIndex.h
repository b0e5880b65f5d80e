// An index of a tool's edges by their numbers, for a mapping or a
// write-back: one array of slots, so a tool of a few edges costs one
// allocation and a look-up constant time at any number of edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestwick {

template <class Value>
class EdgeNumberIndex {
public:
    // Room for that many numbers without growing.
    explicit EdgeNumberIndex(std::size_t expected = 0) { slots_.resize(SlotsFor(expected)); }

    // The value of the number, or null.
    Value* find(int16_t edgeNo) {
        for (std::size_t i = Home(edgeNo);; i = Next(i)) {
            Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.edgeNo == edgeNo) return &slot.value;
        }
    }

    // The number's value: the one it has, else the value given, added.
    Value& tryEmplace(int16_t edgeNo, Value value) {
        if (Value* found = find(edgeNo)) return *found;
        if (2 * (size_ + 1) > slots_.size()) Grow();
        return Add(edgeNo, std::move(value));
    }

private:
    struct Slot {
        Value value{};
        int16_t edgeNo = 0;
        bool used = false;
    };

    // At most half the slots used keeps the runs of probes short; a power
    // of two makes the home slot a shift.
    static std::size_t SlotsFor(std::size_t count) {
        std::size_t slots = 8;
        while (slots < 2 * count) slots *= 2;
        return slots;
    }

    // Multiplicative hashing: consecutive numbers, the usual case, and
    // strides of numbers alike spread over the slots.
    std::size_t Home(int16_t edgeNo) const {
        const std::uint32_t spread = static_cast<std::uint16_t>(edgeNo) * std::uint32_t{0x9E3779B1};
        return (static_cast<std::size_t>(spread) * slots_.size()) >> 32;
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

    Value& Add(int16_t edgeNo, Value value) {
        std::size_t i = Home(edgeNo);
        while (slots_[i].used) i = Next(i);
        slots_[i] = {std::move(value), edgeNo, true};
        ++size_;
        return slots_[i].value;
    }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        size_ = 0;
        for (Slot& slot : old) {
            if (slot.used) Add(slot.edgeNo, std::move(slot.value));
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace kestwick
