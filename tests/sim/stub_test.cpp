/*
 * Checks that a stub finds its edges both by position and by number, keeps them through repeated
 * adds and renumbering, and judges an empty place by its tool id.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "sim/host/SimPlaceAndToolStub.h"

namespace kestwick::sim {
namespace {

std::vector<int16_t> EdgeNumbers(const SimPlaceAndToolStub& stub) {
    std::vector<int16_t> numbers;
    // Positions count from 1 up to and including EdgeCount.
    for (int16_t i = 1; i <= stub.EdgeCount(); ++i) numbers.push_back(stub.EdgeAt(i)->EdgeNo());
    return numbers;
}

TEST(Stub, EdgesKeepTheOrderTheyWereAddedIn) {
    SimPlaceAndToolStub stub;
    stub.AddEdge(3);
    stub.AddEdge(1);
    EXPECT_EQ(EdgeNumbers(stub), (std::vector<int16_t>{3, 1}));
    // Number and position differ: after adding 3 and then 1, edge number 1 sits at position 2.
    EXPECT_EQ(stub.EdgeByNo(1), stub.EdgeAt(2));
    EXPECT_EQ(stub.EdgeByNo(2), nullptr);
    // Just before the first, just past the last of two, and negative: each gives null instead of
    // throwing.
    for (const int16_t position : std::array<int16_t, 3>{0, 3, -1})
        EXPECT_EQ(stub.EdgeAt(position), nullptr) << position;
}

TEST(Stub, AddingAnExistingEdgeNumberKeepsTheEdge) {
    SimPlaceAndToolStub stub;
    stub.AddEdge(1);
    stub.EdgeByNo(1)->SetTcMop2(4200);
    stub.AddEdge(1);
    EXPECT_EQ(stub.EdgeCount(), 1);
    EXPECT_EQ(stub.EdgeByNo(1)->TcMop2(), 4200);
}

TEST(Stub, RenumberedEdgeIsFoundUnderItsNewNumber) {
    SimPlaceAndToolStub stub;
    stub.AddEdge(1);
    stub.EdgeAt(1)->SetEdgeNo(2);
    EXPECT_EQ(stub.EdgeByNo(1), nullptr);
    EXPECT_EQ(stub.EdgeByNo(2), stub.EdgeAt(1));
    // Number 1 is free again after the renumbering, so this appends a new edge behind number 2.
    stub.AddEdge(1);
    EXPECT_EQ(EdgeNumbers(stub), (std::vector<int16_t>{2, 1}));
}

TEST(Stub, EmptyPlaceIsAStubWithoutTool) {
    SimPlaceAndToolStub stub;
    EXPECT_TRUE(stub.IsEmptyPlace());
    EXPECT_EQ(stub.PlaceNo(), 0);
    stub.SetToolId("T1");
    EXPECT_FALSE(stub.IsEmptyPlace());
    stub.SetToolId("");
    EXPECT_TRUE(stub.IsEmptyPlace());
}

}  // namespace
}  // namespace kestwick::sim
