// Tools the operator moves and removes at the host while their records
// stay: a place's tool data are those of the stub in the place now, never
// those of a stub that left it and kept its place number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "tests/container/TwoMagazinesScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string ToolIdOf(const xmldom::Node& toolData) { return toolData.selectSingleNode("//TC_TP/TC_TP2").text(); }
std::string CuttingDepthOf(const xmldom::Node& toolData) {
    return toolData.selectSingleNode("//DataElem/DataElem/TC_DP/TC_DP3").text();
}

// MILL_20 arrives in place 1 and DRILL_8 in place 2; the host reads place 2.
// Then the operator takes DRILL_8 out of place 2 (its record stays, its stub
// keeps the number 2) and moves MILL_20 from place 1 into place 2.
struct MovedScene : TwoMagazinesScene {
    std::shared_ptr<host::PlaceAndToolStub> mill;
    std::shared_ptr<host::PlaceAndToolStub> drill;
    xmldom::Node drillData;

    MovedScene() {
        Select(1, "MILL_20", 1);
        Select(2, "MILL_20", 1);
        Run(5000);
        Select(3, "DRILL_8", 1);
        Run(5000);
        mill = container->StubAt(1);
        drill = container->StubAt(2);
        drillData = ReadData(drill);
        if (!mill || !drill || ToolIdOf(drillData) != "DRILL_8") throw std::runtime_error("the tools did not arrive");
        if (container->DeletePlace(drill) != 0 || container->DeletePlace(mill) != 0 ||
            container->SetPlace(mill, 2) != 0) {
            throw std::runtime_error("the host could not move the tools");
        }
    }

    std::shared_ptr<sim::SimPlaceDataProxy> PlaceDataProxy(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
        auto proxy = host.NewPlaceDataProxy();
        proxy->toolStub = stub;
        rpc->ContainerObj_Notify(host::PLACE_DATA, proxy);
        return proxy;
    }

    xmldom::Node ReadData(const std::shared_ptr<host::PlaceAndToolStub>& stub) {
        auto proxy = PlaceDataProxy(stub);
        proxy->RaiseNewCommand(host::PROXY_READ_DATA);
        proxy->DropHandler();
        return proxy->ToolDataGiven().empty() ? xmldom::Node() : proxy->ToolDataGiven().back();
    }
};

TEST(MovedTools, APlaceAnswersWithTheToolNowInIt) {
    InFreshScene<MovedScene>([](MovedScene& s) {
        const xmldom::Node millData = s.ReadData(s.mill);
        ASSERT_TRUE(millData);
        EXPECT_EQ(ToolIdOf(millData), "MILL_20");
        EXPECT_EQ(ToolIdOf(s.ReadData(s.drill)), "DRILL_8") << "the stub taken out still has its own record";
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

TEST(MovedTools, AWriteGoesIntoTheStoredDataOfTheToolNowInThePlace) {
    InFreshScene<MovedScene>([](MovedScene& s) {
        const xmldom::Node millData = s.ReadData(s.mill);
        ASSERT_EQ(CuttingDepthOf(millData), "95.25");
        auto proxy = s.PlaceDataProxy(s.mill);
        std::string edited = millData.xml();
        const std::string value = "<TC_DP3>95.25</TC_DP3>";
        edited.replace(edited.find(value), value.size(), R"(<TC_DP3 OldValue="95.25">90</TC_DP3>)");
        proxy->toolData = xmldom::Document::parse(edited).documentElement();
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(24));
        EXPECT_EQ(CuttingDepthOf(millData), "90");
        EXPECT_EQ(CuttingDepthOf(s.drillData), "120.5") << "the tool taken out keeps its data";
        proxy->DropHandler();
    });
}

TEST(MovedTools, AnUnloadHandsOverAndReportsTheToolNowInThePlace) {
    InFreshScene<MovedScene>([](MovedScene& s) {
        const auto unload = s.Unload(s.container, 2, "MILL_20");
        ASSERT_EQ(unload->CallNames().back(), "CommitUnloadDone");
        const auto started = std::find_if(unload->Calls().begin(), unload->Calls().end(),
                                          [](const sim::ProxyCall& call) { return call.name == "StartUnloadDone"; });
        ASSERT_NE(started, unload->Calls().end());
        EXPECT_EQ(ToolIdOf(started->toolData), "MILL_20");
        s.Run(5000);
        EXPECT_THAT(s.Reported(), ElementsAre("21|MILL_20,1"));
        EXPECT_EQ(ToolIdOf(s.ReadData(s.drill)), "DRILL_8") << "the record of the tool taken out stays";
        EXPECT_THAT(s.Errors(), IsEmpty());
    });
}

}  // namespace
}  // namespace kestwick::test
