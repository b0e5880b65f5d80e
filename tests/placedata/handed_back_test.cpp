// The write-back asks the proxy for the handed-back document a second time:
// it works on what that second answer gives, while the mapping keeps what
// the first gave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/SimPlaceDataProxy.h"
#include "tests/support/ErrorCodes.h"
#include "tests/support/FreshScene.h"
#include "tests/support/PlaceDataScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;

// A tool of one edge whose TC_MOP2 holds that text, edited when an old value
// is given.
std::string ToolXml(const std::string& mop2, const char* oldValue = nullptr) {
    const std::string edited = oldValue ? std::string(R"( OldValue=")") + oldValue + "\"" : "";
    return R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP2>T1</TC_TP2><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)"
           R"(<DataElem Index="1"><TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2)" +
           edited + ">" + mop2 + "</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem></DataElem></ToolList>";
}

// Hands back one document, then, from the second call on, another. The host
// does not know it: a test drops its handler, which the worker holds in turn.
class SwitchingProxy : public sim::SimPlaceDataProxy {
public:
    xmldom::Node ToolData() const override { return ++calls_ == 1 ? toolData : later; }
    xmldom::Node later;

private:
    mutable int calls_ = 0;
};

std::shared_ptr<SwitchingProxy> HandOver(PlaceDataScene& s, const std::string& first, xmldom::Node later) {
    auto proxy = std::make_shared<SwitchingProxy>();
    proxy->toolStub = s.stub;
    proxy->toolData = xmldom::Document::parse(first).documentElement();
    proxy->later = std::move(later);
    s.rpc->ContainerObj_Notify(host::PLACE_DATA, proxy);
    return proxy;
}

TEST(HandedBack, TheWriteBackTakesTheEditedValuesOfTheSecondDocument) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(ToolXml("30"));
        auto proxy = HandOver(s, ToolXml("11", "30"), xmldom::Document::parse(ToolXml("7", "30")).documentElement());
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(24));
        EXPECT_EQ(s.stub->EdgeAt(1)->TcMop2(), 1100) << "mapped from the first";
        EXPECT_EQ(s.stored.selectSingleNode("//DataElem/DataElem/TC_MOP/TC_MOP2").text(), "7")
            << "written back from the second";
        proxy->DropHandler();
    });
}

TEST(HandedBack, NoSecondDocumentFailsTheWriteBack) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(ToolXml("30"));
        auto proxy = HandOver(s, ToolXml("11", "30"), xmldom::Node());
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(host::kCommandFailed));
        EXPECT_THAT(ErrorCodes(s.WorkerErrors()), ElementsAre(3, 23));
        EXPECT_EQ(s.stored.selectSingleNode("//DataElem/DataElem/TC_MOP/TC_MOP2").text(), "30");
        proxy->DropHandler();
    });
}

}  // namespace
}  // namespace kestwick::test
