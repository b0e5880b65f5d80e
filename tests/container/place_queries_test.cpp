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

void TakePlaces(ContainerScene& s, const std::vector<int32_t>& places) {
    for (int32_t placeNo : places) ASSERT_EQ(s.container->SetPlace(s.host.NewStub(), placeNo), 0);
}

// A registry record for the stub, its tool element named after the tool.
xmldom::Node Record(const std::string& key, std::shared_ptr<host::PlaceAndToolStub> stub, const std::string& tool) {
    auto record = std::make_shared<ViewId>();
    const xmldom::Node xml = xmldom::Document::parse("<ToolList Tool=\"" + tool + "\"/>").documentElement();
    EXPECT_EQ(record->Init(key, std::move(stub), xml), 0);
    AddViewId(record, key);
    return xml;
}

TEST(FindFreePlaceNo, GivesTheFirstPlaceWithoutStub) {
    struct Case {
        std::vector<int32_t> taken;
        int32_t free;
    };
    const Case cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2}, 1}, {{1}, 2}};
    for (const Case& c : cases) {
        InFreshScene<ContainerScene>([&](ContainerScene& s) {
            TakePlaces(s, c.taken);
            auto rpc = s.InitContainer();
            ContainerServices& services = *rpc;
            EXPECT_EQ(services.FindFreePlaceNo(), c.free);
            EXPECT_EQ(s.host.Faults().Calls("Container.Place"), c.free) << "one question per place up to the free one";
            EXPECT_THAT(s.Lines(), ElementsAre(HasSubstr("Init Instanz"), "RPCContainer.FindFreePlaceNo()"));
            EXPECT_THAT(s.Errors(), IsEmpty());
        });
    }
}

TEST(FindFreePlaceNo, AFullContainerHasNoFreePlace) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        std::vector<int32_t> all;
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
        s.host.Faults().Throw("Container.Place", Error(440, "Automatisierungsfehler"), sim::FaultWhen::OnCall(2));
        EXPECT_EQ(rpc->FindFreePlaceNo(), 0);
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(190));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.FindFreePlaceNo: Automatisierungsfehler (440)");
    });
}

TEST(FindFreePlaceNo, AfterFreeTheMissingHostContainerIsReported) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        rpc->ContainerObj_Free();
        EXPECT_EQ(rpc->FindFreePlaceNo(), 0);
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(190));
        EXPECT_THAT(s.Errors()[0].text, HasSubstr("(91)"));
    });
}

TEST(GetToolDetails, FindsTheFirstRecordWhoseStubHasThePlaceNumber) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        // Place 3 of this container and place 3 of another one.
        auto other = s.host.CreateContainer({.containerId = "C2", .nodeId = "N2"});
        auto inPlace3 = s.host.NewStub();
        auto alsoInPlace3 = s.host.NewStub();
        auto inPlace5 = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(inPlace3, 3), 0);
        ASSERT_EQ(other->SetPlace(alsoInPlace3, 3), 0);
        ASSERT_EQ(s.container->SetPlace(inPlace5, 5), 0);
        const xmldom::Node five = Record("A|5", inPlace5, "five");
        const xmldom::Node first = Record("A|3", inPlace3, "three");
        Record("B|3", alsoInPlace3, "other");
        ContainerServices& services = *rpc;
        EXPECT_EQ(services.GetToolDetails(alsoInPlace3), first) << "the lower position wins";
        EXPECT_EQ(services.GetToolDetails(inPlace5), five);
        EXPECT_THAT(s.Lines(), ElementsAre(HasSubstr("Init Instanz"), "RPCContainer.GetToolDetails()",
                                           "RPCContainer.GetToolDetails()"));
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

TEST(GetToolDetails, GivesNothingWithoutAMatchingRecord) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto stub = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(stub, 7), 0);
        EXPECT_FALSE(rpc->GetToolDetails(stub)) << "empty registry";
        auto elsewhere = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(elsewhere, 8), 0);
        Record("A|8", elsewhere, "eight");
        EXPECT_FALSE(rpc->GetToolDetails(stub));
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

TEST(GetToolDetails, ARecordWithoutStubMatchesOnlyAStubInNoPlace) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        const xmldom::Node xml = Record("UnloadToFLR_1", nullptr, "none");
        auto placed = s.host.NewStub();
        ASSERT_EQ(s.container->SetPlace(placed, 1), 0);
        EXPECT_FALSE(rpc->GetToolDetails(placed));
        EXPECT_EQ(rpc->GetToolDetails(s.host.NewStub()), xml);
    });
}

TEST(GetToolDetails, AFailureIsReportedAndGivesNothing) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.InitContainer();
        auto stub = s.host.NewStub();
        Record("A|0", stub, "zero");
        s.host.Faults().Throw("Stub.PlaceNo", Error(440, "Automatisierungsfehler"));
        EXPECT_FALSE(rpc->GetToolDetails(stub));
        ASSERT_THAT(ErrorCodes(s.Errors()), ElementsAre(60));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.GetToolDetails: Automatisierungsfehler (440)");
        s.host.Faults().ClearAll();
        EXPECT_FALSE(rpc->GetToolDetails(nullptr)) << "no stub at all";
        EXPECT_THAT(ErrorCodes(s.Errors()), ElementsAre(60, 60));
    });
}

}  // namespace
}  // namespace kestwick::test
