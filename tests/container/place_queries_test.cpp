/*
 * Checks the answers and the host-call cost of two container queries: the first free place, found
 * by asking the host place by place, and the XML element recorded for a stub, found through place
 * numbers. Each test works in a scene of its own, fills places directly on the host container and,
 * for the second query, adds records to the registry of the object under test. The host's fault
 * object has two uses here: it makes chosen calls fail and it counts calls by name. Failed queries
 * do not throw; they give 0 or an empty node and leave an error entry, so the tests look at both.
 */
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

TEST(GetToolDetails, FindsTheFirstRecordWhoseStubHasThePlaceNumber) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        // A tool that left place 3 keeps its number on its stub; the tool
        // in place 3 now was recorded after it.
        auto left3 = s.host.NewStub();
        auto inPlace3 = s.host.NewStub();
        auto inPlace5 = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(left3, 3), 0);
        // Place 3 has to be emptied before the next stub can go in, and left3 still carries the
        // number 3 afterwards.
        ASSERT_EQ(s.container->DeletePlace(left3), 0);
        ASSERT_EQ(s.container->SetPlace(inPlace3, 3), 0);
        ASSERT_EQ(s.container->SetPlace(inPlace5, 5), 0);
        // Place 5 is recorded first, so the search for place 3 has to pass a record that does not
        // match. The records' stubs give 5, 3, 3 in order, and the second one answers.
        const xmldom::Node five = Record(rpc->ViewIds(), "A|5", inPlace5, "five");
        const xmldom::Node first = Record(rpc->ViewIds(), "A|3", left3, "left");
        Record(rpc->ViewIds(), "B|3", inPlace3, "three");
        ContainerServices& services = *rpc;
        // Asked with inPlace3, the query gives the record of left3: records are matched by place
        // number, not by being the same stub.
        EXPECT_EQ(services.GetToolDetails(inPlace3), first) << "the lower position wins";
        EXPECT_EQ(services.GetToolDetails(inPlace5), five);
        EXPECT_THAT(s.Lines(), ElementsAre(HasSubstr("Init Instanz"), "RPCContainer.GetToolDetails()",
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
// tools as for 20, once the first read has walked the records.
TEST(GetToolDetails, CostsTheSameForTenTimesTheTools) {
    const auto placeNoReadsFor = [](int32_t tools) {
        std::vector<int64_t> reads;
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            auto rpc = s.InitContainer();
            std::shared_ptr<host::PlaceAndToolStub> last;
            for (int32_t placeNo = 1; placeNo <= tools; ++placeNo) {
                // After the loop this is the stub with the highest place, recorded last, which
                // makes the first walk as long as it can be.
                last = s.host.NewStub();
                ASSERT_EQ(s.container->SetPlace(last, placeNo), 0);
                Record(rpc->ViewIds(), "A|" + std::to_string(placeNo), last, "tool");
            }
            for (int read = 0; read < 3; ++read) {
                // Only the difference counts, so place numbers read while the scene was set up do
                // not matter.
                const int64_t before = s.host.Faults().Calls("Stub.PlaceNo");
                EXPECT_TRUE(rpc->GetToolDetails(last));
                reads.push_back(s.host.Faults().Calls("Stub.PlaceNo") - before);
            }
        });
        return reads;
    };
    const std::vector<int64_t> small = placeNoReadsFor(20);
    const std::vector<int64_t> large = placeNoReadsFor(200);
    // One read for the given stub and one for each of the 20 records make 21; with 200 records it
    // is 201.
    EXPECT_EQ(small[0], 21) << "the first read walks every record";
    EXPECT_EQ(large[0], 201);
    EXPECT_THAT(small, ElementsAre(21, 2, 2)) << "then the given stub's and the record's place number";
    EXPECT_THAT(large, ElementsAre(201, 2, 2));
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

TEST(GetToolDetails, ARecordWithoutStubMatchesOnlyAStubInNoPlace) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        const xmldom::Node xml = Record(rpc->ViewIds(), "UnloadToFLR_1", nullptr, "none");
        auto placed = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(placed, 1), 0);
        EXPECT_FALSE(rpc->GetToolDetails(placed));
        // A new stub is in no place and a record without a stub counts the same, so the two match.
        // Callers can therefore get a record that belongs to no tool in the magazine.
        EXPECT_EQ(rpc->GetToolDetails(s.host.NewStub()), xml);
    });
}

TEST(GetToolDetails, AFailureIsReportedAndGivesNothing) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto stub = s.host.NewStub();
        // Without the fault this record would match, as it holds the very stub that is asked
        // about; the empty answer below comes from the failure alone.
        Record(rpc->ViewIds(), "A|0", stub, "zero");
        s.host.Faults().Throw("Stub.PlaceNo", Error(440, "Automatisierungsfehler"));
        EXPECT_FALSE(rpc->GetToolDetails(stub));
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(60));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.GetToolDetails: Automatisierungsfehler (440)");
        // Cleared first, so that the second entry is caused by the null stub and not by the fault
        // set above.
        s.host.Faults().ClearAll();
        EXPECT_FALSE(rpc->GetToolDetails(nullptr)) << "no stub at all";
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(60, 60));
    });
}

}  // namespace
}  // namespace kestwick::test
