// The index of edges by number: every number added is found with its first
// value, whatever numbers a tool's edges carry and however many.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "placedata/EdgeNumberIndex.h"

namespace kestwick::test {
namespace {

// Fills an EdgeNumberIndex through tryEmplace and reads it back through find, which gives null for
// a number never added. Numbers supplies the sequences, reckoning in int before narrowing, so its
// callers must keep first + i * stride within 16 bits: Numbers(-32768, 64, 1024) ends at 31744. No
// case repeats a number, so each one's position can serve as its expected value.
std::vector<int16_t> Numbers(int first, int count, int stride) {
    std::vector<int16_t> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(static_cast<int16_t>(first + i * stride));
    return numbers;
}

TEST(EdgeNumberIndex, FindsEveryNumberAddedBeyondTheRoomItWasGiven) {
    struct Case {
        const char* name;
        std::vector<int16_t> numbers;
    };
    const Case cases[] = {
        {"a typical tool's edges", Numbers(1, 4, 1)},
        {"many consecutive edges", Numbers(1, 5000, 1)},
        {"the extremes and zero", {INT16_MIN, -1, 0, 1, INT16_MAX}},
        {"numbers a power of two apart", Numbers(-32768, 64, 1024)},
        {"every 16-bit number", Numbers(INT16_MIN, 65536, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for 4 fits the first case exactly and makes all the others outgrow it.
        EdgeNumberIndex<int> index(4);
        for (std::size_t i = 0; i < c.numbers.size(); ++i) index.tryEmplace(c.numbers[i], static_cast<int>(i));
        // Looking up starts only after the last insertion, so entries made before the index grew
        // are checked as well.
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            const int* found = index.find(c.numbers[i]);
            ASSERT_NE(found, nullptr) << c.numbers[i];
            EXPECT_EQ(*found, static_cast<int>(i));
        }
    }
}

TEST(EdgeNumberIndex, KeepsTheFirstValueOfANumberAndKnowsNoOther) {
    EdgeNumberIndex<std::string> index;
    EXPECT_EQ(index.find(1), nullptr);
    EXPECT_EQ(index.tryEmplace(7, "first"), "first");
    EXPECT_EQ(index.tryEmplace(7, "later"), "first");
    index.tryEmplace(-7, "negative");
    EXPECT_EQ(*index.find(7), "first");
    EXPECT_EQ(*index.find(-7), "negative");
    EXPECT_EQ(index.find(8), nullptr);
    // Number 0 was never added, so an unused place must not pass for it.
    EXPECT_EQ(index.find(0), nullptr);
}

}  // namespace
}  // namespace kestwick::test
