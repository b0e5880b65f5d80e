/*
 * Checks how a SimContainer keeps its places: which stub sits where, and which place number the
 * stub itself reports. The fixture puts stub a into the first container, and its tests then place,
 * delete or look up stubs and compare both sides, the container's and the stub's. SetPlace and
 * DeletePlace refuse with a result code, while a null stub, or a place number outside the
 * container given to Place, raises an Error. The tests at the end build a container of their own
 * and check its recorded states and the answers set by the test.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/Faults.h"
#include "sim/host/SimContainer.h"

namespace kestwick::sim {
namespace {

// Two small containers; stub a sits in place 2 of the first.
class Places : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test starts without stub a in
    // place 2.
    void SetUp() override { ASSERT_EQ(first->SetPlace(a, 2), 0); }

    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::shared_ptr<SimContainer> first = std::make_shared<SimContainer>(SimContainer::Setup{"M1", "N1", 1, 5}, faults);
    std::shared_ptr<SimContainer> second =
        std::make_shared<SimContainer>(SimContainer::Setup{"M2", "N1", 2, 5}, faults);
    std::shared_ptr<SimPlaceAndToolStub> a = std::make_shared<SimPlaceAndToolStub>(faults);
    std::shared_ptr<SimPlaceAndToolStub> b = std::make_shared<SimPlaceAndToolStub>(faults);
};

TEST_F(Places, PlacedStubKnowsItsPlace) {
    EXPECT_EQ(a->PlaceNo(), 2);
    EXPECT_EQ(first->Place(2), a);
    EXPECT_EQ(first->Place(1), nullptr);
    EXPECT_EQ(b->PlaceNo(), 0);
    EXPECT_EQ(first->TakenPlaces(), std::vector<int32_t>{2});
}

// Describes one SetPlace call and the whole state expected after it. Code 0 means accepted. With
// any other code the state must be the one SetUp left: {2} taken in the first container, nothing
// in the second, a at 2 and b at 0.
struct SetPlaceCase {
    const char* name;
    bool intoSecond;  // else into the first container
    bool stubA;       // else the free stub b
    int32_t placeNo;
    int32_t code;
    std::vector<int32_t> firstTaken;
    std::vector<int32_t> secondTaken;
    int32_t aPlaceNo;
    int32_t bPlaceNo;
};

class SetPlace : public Places, public ::testing::WithParamInterface<SetPlaceCase> {};

TEST_P(SetPlace, AcceptsOnlyAFreePlaceForAFreeStub) {
    const auto& c = GetParam();
    auto& container = c.intoSecond ? second : first;
    EXPECT_EQ(container->SetPlace(c.stubA ? a : b, c.placeNo), c.code);
    EXPECT_EQ(first->TakenPlaces(), c.firstTaken);
    EXPECT_EQ(second->TakenPlaces(), c.secondTaken);
    EXPECT_EQ(a->PlaceNo(), c.aPlaceNo);
    EXPECT_EQ(b->PlaceNo(), c.bPlaceNo);
    EXPECT_EQ(first->StubAt(2), a) << "the stub already placed never moves";
}

// Each container here has places 1 to 5, so 5 is the last good number, and 6, 0 and -1 are out of
// range. Place numbers belong to one container: b may take place 2 of the second while a holds
// place 2 of the first. Putting a where it already sits gives 0 and not kPlaceTaken, so a repeated
// call does no harm.
INSTANTIATE_TEST_SUITE_P(
    Container, SetPlace,
    ::testing::Values(SetPlaceCase{"FreePlace", false, false, 5, 0, {2, 5}, {}, 2, 5},
                      SetPlaceCase{"FreePlaceOfAnotherContainer", true, false, 2, 0, {2}, {2}, 2, 2},
                      SetPlaceCase{"SameStubSamePlace", false, true, 2, 0, {2}, {}, 2, 0},
                      SetPlaceCase{"TakenPlace", false, false, 2, kPlaceTaken, {2}, {}, 2, 0},
                      SetPlaceCase{"PlacedStubToAnotherPlace", false, true, 3, kStubPlacedElsewhere, {2}, {}, 2, 0},
                      SetPlaceCase{"PlacedStubToAnotherContainer", true, true, 1, kStubPlacedElsewhere, {2}, {}, 2, 0},
                      SetPlaceCase{"PlaceZero", false, false, 0, kPlaceOutOfRange, {2}, {}, 2, 0},
                      SetPlaceCase{"PlaceAboveCount", false, false, 6, kPlaceOutOfRange, {2}, {}, 2, 0},
                      SetPlaceCase{"NegativePlace", false, false, -1, kPlaceOutOfRange, {2}, {}, 2, 0}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(Places, DeletePlaceFreesThePlaceOnce) {
    EXPECT_EQ(second->DeletePlace(a), kStubNotInContainer);
    EXPECT_EQ(first->StubAt(2), a);
    EXPECT_EQ(first->DeletePlace(a), 0);
    EXPECT_EQ(first->Place(2), nullptr);
    EXPECT_EQ(a->PlaceNo(), 2) << "a deleted stub keeps the number of its last place";
    // The kept number 2 must not be taken as proof that the stub is still placed: the second
    // delete is refused.
    EXPECT_EQ(first->DeletePlace(a), kStubNotInContainer);
    // A deleted stub can be placed again, anywhere.
    EXPECT_EQ(second->SetPlace(a, 4), 0);
    EXPECT_EQ(a->PlaceNo(), 4);
}

TEST_F(Places, PlaceOutsideTheContainerThrows) {
    for (const int32_t placeNo : {0, 6, -3}) {
        try {
            first->Place(placeNo);
            ADD_FAILURE() << placeNo;
        } catch (const Error& error) {
            EXPECT_EQ(error.number, err::kInvalidPosition);
        }
    }
}

TEST_F(Places, NothingIsNoStub) {
    // The unary plus turns both lambdas into plain function pointers of one type; without it the
    // braced list would have no common element type for the loop.
    for (const auto& call :
         {+[](SimContainer& c) { c.SetPlace(nullptr, 1); }, +[](SimContainer& c) { c.DeletePlace(nullptr); }}) {
        try {
            call(*first);
            ADD_FAILURE();
        } catch (const Error& error) {
            EXPECT_EQ(error.number, err::kMissingObject);
        }
    }
    EXPECT_EQ(first->TakenPlaces(), std::vector<int32_t>{2});
}

TEST_F(Places, StubsOutlivingTheirContainerAreInNoPlace) {
    // The fixture holds the only pointer to this container, so reset destroys it. Unlike after
    // DeletePlace, the stub then reports 0, and another container accepts it.
    first.reset();
    EXPECT_EQ(a->PlaceNo(), 0);
    EXPECT_EQ(second->SetPlace(a, 1), 0);
}

TEST(Container, RecordsEveryStateWritten) {
    SimContainer container({"M1", "N1", 3});
    for (const int16_t state : std::array<int16_t, 4>{0, 2, 1, 2}) container.SetState(state);
    EXPECT_EQ(container.States(), (std::vector<int16_t>{0, 2, 1, 2}));
    EXPECT_EQ(container.State(), 2);
}

TEST(Container, AnswersWhatTheTestSet) {
    SimContainer container({"M1", "N7", 3});
    EXPECT_EQ(container.ContainerId(), "M1");
    EXPECT_EQ(container.Node()->NodeId(), "N7");
    EXPECT_EQ(container.Node(), container.Node());
    EXPECT_EQ(container.MagazineNo(), 3);
    // The setup names no place count, so this is the default.
    EXPECT_EQ(container.PlaceCount(), 1999);
    EXPECT_FALSE(container.ConfigNode());

    const auto config = xmldom::Document::parse(R"(<Container dataFormat="krn600"/>)").documentElement();
    container.SetConfigNode(config);
    EXPECT_EQ(container.ConfigNode(), config);

    container.SetProxyCountAnswer(4);
    EXPECT_EQ(container.ProxyCount(), 4);
    EXPECT_EQ(container.ProxyCount(), 4);
    // Both reads above are counted, and reading does not use up the answer.
    EXPECT_EQ(container.ProxyCountCalls(), 2);
}

}  // namespace
}  // namespace kestwick::sim
