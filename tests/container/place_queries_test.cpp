#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/ViewRegistry.h"
#include "placedata/ViewId.h"
#include "tests/support/PlaceDataScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A failed ASSERT leaves only this helper, so the calling test goes on with the places filled up
// to then.
void TakePlaces(ContainerScene& s, const std::vector<int32_t>& places) {
    for (int32_t placeNo : places) ASSERT_EQ(s.container->SetPlace(s.host.NewStub(), placeNo), 0);
}

// A registry record for the stub, its tool element named after the tool.
xmldom::Node Record(ViewIdRegistry& views, const std::string& key, std::shared_ptr<host::PlaceAndToolStub> stub,
                    const std::string& tool) {
    auto record = std::make_shared<ViewId>();
    const xmldom::Node xml = xmldom::Document::parse("<ToolList Tool=\"" + tool + "\"/>").documentElement();
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void and this one
    // returns the node.
    EXPECT_EQ(record->Init(key, std::move(stub), xml), 0);
    views.AddViewId(record, key);
    // The caller keeps this node to compare it with the answer of GetToolDetails.
    return xml;
}

TEST(FindFreePlaceNo, GivesTheFirstPlaceWithoutStub) {
    struct Case {
        std::vector<int32_t> taken;
        int32_t free;
    };
    // A gap wins over the end of the row: with 1, 2 and 4 taken the answer is 3, not 5. With only
    // 2 taken it is 1, so the search starts at 1 whatever is taken above.
    const Case cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2}, 1}, {{1}, 2}};
    for (const Case& c : cases) {
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            TakePlaces(s, c.taken);
            auto rpc = s.InitContainer();
            ContainerServices& services = *rpc;
            EXPECT_EQ(services.FindFreePlaceNo(), c.free);
            // The count runs from the start of the scene, so it also shows that initialising asks
            // about no place. For 1, 2 and 4 taken, the places 1, 2 and 3 are asked about and 4 is
            // not.
            EXPECT_EQ(s.host.Faults().Calls("Container.Place"), c.free) << "one question per place up to the free one";
            EXPECT_THAT(s.Lines(), ElementsAre(HasSubstr("Init Instanz"), "RPCContainer.FindFreePlaceNo()"));
            EXPECT_THAT(s.Errors(), IsEmpty());
        });
    }
}

TEST(FindFreePlaceNo, AFullContainerHasNoFreePlace) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        std::vector<int32_t> all;
        // 1999 is the last place the search looks at. With all of them taken it stops after 1999
        // questions and gives 0, which is no valid place number.
        for (int32_t placeNo = 1; placeNo <= 1999; ++placeNo) all.push_back(placeNo);
        TakePlaces(s, all);
        auto rpc = s.InitContainer();
        EXPECT_EQ(rpc->FindFreePlaceNo(), 0);
        EXPECT_EQ(s.host.Faults().Calls("Container.Place"), 1999);
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

TEST(FindFreePlaceNo, APlaceTheHostCouldNotBeAskedAboutIsNoFreePlace) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        TakePlaces(s, {1, 2});
        auto rpc = s.InitContainer();
        // Place 1 answers as taken and the question about place 2 fails. The result is 0: the
        // failed place is not offered as free, and the search does not go on to place 3, which is
        // free.
        s.host.Faults().Throw("Container.Place", Error(440, "Automatisierungsfehler"), sim::FaultWhen::OnCall(2));
        EXPECT_EQ(rpc->FindFreePlaceNo(), 0);
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(190));
        // The entry carries code 190, while the text keeps the description and number of the error
        // that was caught.
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.FindFreePlaceNo: Automatisierungsfehler (440)");
    });
}

TEST(FindFreePlaceNo, AfterFreeTheMissingHostContainerIsReported) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        // The object outlives its host container here. The 0 it then gives is the same as for a
        // full container, so only the error entry tells the two apart.
        rpc->ContainerObj_Free();
        EXPECT_EQ(rpc->FindFreePlaceNo(), 0);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(190));
        EXPECT_THAT(s.Errors()[0].text, HasSubstr("(91)"));
    });
}

// One host call per place, and nothing else: 10 times the taken places
// cost 10 times the calls.
TEST(FindFreePlaceNo, AsksTheHostOncePerTakenPlace) {
    for (const int32_t taken : {99, 999}) {
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            for (int32_t placeNo = 1; placeNo <= taken; ++placeNo) s.container->SetPlace(s.host.NewStub(), placeNo);
            auto rpc = s.InitContainer();
            const int64_t placeCalls = s.host.Faults().Calls("Container.Place");
            EXPECT_EQ(rpc->FindFreePlaceNo(), taken + 1);
            // The free place itself is asked about too: 99 taken places cost 100 calls, 999 cost
            // 1000.
            EXPECT_EQ(s.host.Faults().Calls("Container.Place") - placeCalls, taken + 1);
            // The search relies on what the container says about a place and does not read the
            // number kept on a stub, which can be out of date.
            EXPECT_EQ(s.host.Faults().Calls("Stub.PlaceNo"), 0);
        });
    }
}

// The record of the very stub answers first; for another stub, the record
// of the stub the host has in that stub's place now. A tool taken out of
// place 3 keeps the number 3 on its stub, but its record never answers for
// place 3 again.
TEST(GetToolDetails, AnswersForTheStubItselfOrTheStubNowInThePlace) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto left3 = s.host.NewStub();
        auto stranger = s.host.NewStub();  // also took place 3 once; no record
        auto inPlace3 = s.host.NewStub();
        auto inPlace5 = s.host.NewStub();
        for (const auto& earlier : {left3, stranger}) {
            ASSERT_EQ(s.container->SetPlace(earlier, 3), 0);
            ASSERT_EQ(s.container->DeletePlace(earlier), 0);
        }
        ASSERT_EQ(s.container->SetPlace(inPlace3, 3), 0);
        ASSERT_EQ(s.container->SetPlace(inPlace5, 5), 0);
        const xmldom::Node five = Record(rpc->ViewIds(), "A|5", inPlace5, "five");
        const xmldom::Node left = Record(rpc->ViewIds(), "A|3", left3, "left");
        const xmldom::Node three = Record(rpc->ViewIds(), "B|3", inPlace3, "three");
        Record(rpc->ViewIds(), "C|3", inPlace3, "three again");
        ContainerServices& services = *rpc;
        EXPECT_EQ(services.GetToolDetails(inPlace3), three) << "the lower of its stub's records";
        EXPECT_EQ(services.GetToolDetails(stranger), three) << "the record of the stub in place 3 now";
        EXPECT_EQ(services.GetToolDetails(left3), left) << "its own record, wherever it went";
        EXPECT_EQ(services.GetToolDetails(inPlace5), five);
        EXPECT_THAT(s.Lines(), ElementsAre(HasSubstr("Init Instanz"), "RPCContainer.GetToolDetails()",
                                           "RPCContainer.GetToolDetails()", "RPCContainer.GetToolDetails()",
                                           "RPCContainer.GetToolDetails()"));
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// Each container answers from its own records: place 3 of two containers
// on one thread holds two tools.
TEST(GetToolDetails, GivesTheToolOfItsOwnContainer) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto other = s.host.CreateContainer({.containerId = "C2", .nodeId = "N1"});
        auto otherRpc = s.NewContainer();
        EXPECT_EQ(otherRpc->ContainerObj_Init(other, s.host.NewConfiguration()), 0);
        auto inPlace3 = s.host.NewStub();
        auto alsoInPlace3 = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(inPlace3, 3), 0);
        ASSERT_EQ(other->SetPlace(alsoInPlace3, 3), 0);
        const xmldom::Node mine = Record(rpc->ViewIds(), "A|3", inPlace3, "mine");
        // Both stubs have the number 3 and the first container already has a record for it, so a
        // registry shared by the two would answer "mine" here.
        EXPECT_FALSE(otherRpc->GetToolDetails(alsoInPlace3)) << "no record of its own yet";
        // The key is the same as in the first container's registry; the two do not clash.
        const xmldom::Node theirs = Record(otherRpc->ViewIds(), "A|3", alsoInPlace3, "theirs");
        EXPECT_EQ(otherRpc->GetToolDetails(alsoInPlace3), theirs);
        EXPECT_EQ(rpc->GetToolDetails(inPlace3), mine);
        otherRpc->ContainerObj_Free();
    });
}

// The host may move a tool's stub to another place: the answer follows the
// stub's place number as it is now.
TEST(GetToolDetails, FollowsAStubTheHostMoved) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto moved = s.host.NewStub();
        auto stays = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(moved, 3), 0);
        ASSERT_EQ(s.container->SetPlace(stays, 4), 0);
        const xmldom::Node movedXml = Record(rpc->ViewIds(), "A|3", moved, "moved");
        const xmldom::Node staysXml = Record(rpc->ViewIds(), "A|4", stays, "stays");
        // This read comes before the move on purpose: whatever the container remembers from it for
        // place 3 is out of date once the stub is in place 8.
        EXPECT_EQ(rpc->GetToolDetails(moved), movedXml);
        ASSERT_EQ(s.container->DeletePlace(moved), 0);
        ASSERT_EQ(s.container->SetPlace(moved, 8), 0);
        auto newIn3 = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(newIn3, 3), 0);
        EXPECT_FALSE(rpc->GetToolDetails(newIn3)) << "the record went with its stub";
        // The record still has the key "A|3", so the key plays no part in the match.
        EXPECT_EQ(rpc->GetToolDetails(moved), movedXml) << "found in its new place";
        EXPECT_EQ(rpc->GetToolDetails(stays), staysXml);
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// Reading the last tool of a magazine costs the same host calls for 200
// tools as for 20: none for the stub of its record, the stub's place number
// and one question for the place for another stub.
TEST(GetToolDetails, CostsTheSameForTenTimesTheTools) {
    const auto hostCallsFor = [](int32_t tools) {
        std::vector<int64_t> calls;
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            auto rpc = s.InitContainer();
            // Took the last place once: asks for the tool now there.
            const std::shared_ptr<host::PlaceAndToolStub> stranger = s.host.NewStub();
            ASSERT_EQ(s.container->SetPlace(stranger, tools), 0);
            ASSERT_EQ(s.container->DeletePlace(stranger), 0);
            std::shared_ptr<host::PlaceAndToolStub> last;
            for (int32_t placeNo = 1; placeNo <= tools; ++placeNo) {
                last = s.host.NewStub();
                ASSERT_EQ(s.container->SetPlace(last, placeNo), 0);
                Record(rpc->ViewIds(), "A|" + std::to_string(placeNo), last, "tool");
            }
            for (const auto& asking : {last, stranger, last, stranger}) {
                const int64_t before = s.host.Faults().Calls("Stub.PlaceNo") + s.host.Faults().Calls("Container.Place");
                EXPECT_TRUE(rpc->GetToolDetails(asking));
                calls.push_back(s.host.Faults().Calls("Stub.PlaceNo") + s.host.Faults().Calls("Container.Place") -
                                before);
            }
        });
        return calls;
    };
    EXPECT_THAT(hostCallsFor(20), ElementsAre(0, 2, 0, 2));
    EXPECT_THAT(hostCallsFor(200), ElementsAre(0, 2, 0, 2));
}

TEST(GetToolDetails, GivesNothingWithoutAMatchingRecord) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto stub = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(stub, 7), 0);
        EXPECT_FALSE(rpc->GetToolDetails(stub)) << "empty registry";
        auto elsewhere = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(elsewhere, 8), 0);
        Record(rpc->ViewIds(), "A|8", elsewhere, "eight");
        // The registry now holds a record, but its stub is in place 8 and the question is about 7.
        // Finding nothing is a normal answer and writes no error.
        EXPECT_FALSE(rpc->GetToolDetails(stub));
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// A record without stub gets an empty one of its own, which is in no
// place: it answers for no stub of the host.
TEST(GetToolDetails, ARecordWithoutStubAnswersForNoOtherStub) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        Record(rpc->ViewIds(), "UnloadToFLR_1", nullptr, "none");
        auto placed = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(placed, 1), 0);
        EXPECT_FALSE(rpc->GetToolDetails(placed));
        EXPECT_FALSE(rpc->GetToolDetails(s.host.NewStub())) << "a stub in no place is not asked about";
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

// The host call that fails is the place's: the record of the stub itself
// needs none.
TEST(GetToolDetails, AFailureIsReportedAndGivesNothing) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto stub = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(stub, 2), 0);
        const xmldom::Node two = Record(rpc->ViewIds(), "A|2", stub, "two");
        auto stranger = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(stranger, 3), 0);
        ASSERT_EQ(s.container->DeletePlace(stranger), 0);
        s.host.Faults().Throw("Container.Place", Error(440, "Automatisierungsfehler"));
        EXPECT_EQ(rpc->GetToolDetails(stub), two);
        EXPECT_FALSE(rpc->GetToolDetails(stranger));
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(60));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.GetToolDetails: Automatisierungsfehler (440)");
        s.host.Faults().ClearAll();
        EXPECT_FALSE(rpc->GetToolDetails(nullptr)) << "no stub at all";
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(60, 60));
    });
}

}  // namespace
}  // namespace kestwick::test
