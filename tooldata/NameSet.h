// A set of names seen, for the export's groups: open addressing in a table
// kept from use to use, so that filling it costs no allocation once the
// table is large enough. A slot belongs to the set only when it carries the
// set's current round: emptying the set starts a new round, so that a small
// group after a large one costs nothing for the large one's slots. Holds
// views: the names must outlive their stay in the set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kestwick {

class NameSet {
public:
    // True when the name was not in the set; it is in the set afterwards.
    // Inlined: it is called once for every value the export writes.
    [[gnu::always_inline]] bool Insert(std::string_view name) {
        if ((size_ + 1) * 2 > slots_.size()) Grow();
        const std::size_t hash = Hash(name);
        std::size_t i = hash & (slots_.size() - 1);
        // The hash is compared first, so that a probe reads another name
        // only when it is likely the same.
        for (; slots_[i].round == round_; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].hash == hash && slots_[i].name == name) return false;
        }
        slots_[i] = {name, hash, round_};
        ++size_;
        return true;
    }

    // Empties the set; the table stays.
    void Clear() {
        ++round_;
        size_ = 0;
    }

    std::size_t Size() const { return size_; }

private:
    // Eight bytes at a time, each word mixed in by a multiplication; a
    // short name is read in two words of four that may overlap.
    static std::size_t Hash(std::string_view name) {
        std::uint64_t hash = name.size();
        std::size_t at = 0;
        for (; at + 8 <= name.size(); at += 8) hash = Mix(hash ^ Load<std::uint64_t>(name.data() + at));
        const std::size_t left = name.size() - at;
        if (left >= 4) {
            hash = Mix(hash ^ (Load<std::uint32_t>(name.data() + at) |
                               std::uint64_t{Load<std::uint32_t>(name.data() + name.size() - 4)} << 32));
        } else if (left > 0) {
            std::uint64_t word = 0;
            for (; at < name.size(); ++at) word = word << 8 | static_cast<unsigned char>(name[at]);
            hash = Mix(hash ^ word);
        }
        return static_cast<std::size_t>(hash);
    }

    template <class Word>
    static Word Load(const char* bytes) {
        Word word = 0;
        std::memcpy(&word, bytes, sizeof(word));
        return word;
    }

    // Every bit of the word reaches the low bits, which pick the slot.
    static std::uint64_t Mix(std::uint64_t word) {
        word *= 0x9E3779B97F4A7C15ULL;
        word ^= word >> 32;
        word *= 0xFF51AFD7ED558CCDULL;
        return word ^ (word >> 29);
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        constexpr std::size_t kInitialSlots = 64;
        slots_.resize(std::max(kInitialSlots, old.size() * 2));
        size_ = 0;
        for (const Slot& slot : old) {
            if (slot.round == round_) Insert(slot.name);
        }
    }

    struct Slot {
        std::string_view name;
        std::size_t hash = 0;
        // In the set while it equals the set's round; a new table's slots
        // carry none, as the set's rounds start at 1.
        std::uint64_t round = 0;
    };
    std::vector<Slot> slots_;  // a power of two of them
    std::size_t size_ = 0;
    std::uint64_t round_ = 1;
};

}  // namespace kestwick
