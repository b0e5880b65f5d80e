// Where the write-back puts each edited value: into the element of the
// edited element's own name below the stored edge of its number. A value
// for an edge the stored tool lacks is passed over; the values after it
// are written all the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "tests/support/ErrorCodes.h"
#include "tests/support/PlaceDataScene.h"
#include "tests/support/ThreadLocale.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Edges 1 and 2, each with the monitoring values 2 and 5; the text given
// goes after edge 1's TC_MOP5.
std::string Tool(const std::string& edge1 = "") {
    return R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8><TC_TP9>0</TC_TP9></TC_TP>)"
           R"(<DataElem Index="1"><TC_MOP><TC_MOP2>31</TC_MOP2><TC_MOP5>51</TC_MOP5>)" +
           edge1 +
           R"(</TC_MOP></DataElem><DataElem Index="2"><TC_MOP><TC_MOP2>32</TC_MOP2><TC_MOP5>52</TC_MOP5>)"
           R"(</TC_MOP></DataElem></DataElem></ToolList>)";
}

std::string Value(const std::string& name, const std::string& text) {
    return "<" + name + R"( OldValue="0">)" + text + "</" + name + ">";
}

// The stored edges' TC_MOP2 and TC_MOP5 texts in document order.
std::vector<std::string> StoredValues(const PlaceDataScene& s) {
    std::vector<std::string> values;
    for (const xmldom::Node& value : s.stored.selectNodes("//DataElem/DataElem/TC_MOP/*"))
        values.push_back(value.text());
    return values;
}

void WriteBack(PlaceDataScene& s, const std::string& handedBack) {
    s.StoreTool(Tool());
    auto proxy = s.HandOverProxy();
    proxy->toolData = xmldom::Document::parse(handedBack).documentElement();
    proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
    proxy->DropHandler();
}

TEST(WriteTargets, ValuesAfterOneForAMissingEdgeAreWritten) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        // Edge 9, which the stored tool lacks, comes first and between the
        // others, as a host may hand it back.
        const std::string handedBack =
            R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8><TC_TP9>0</TC_TP9></TC_TP>)"
            R"(<DataElem Index="9"><TC_MOP>)" +
            Value("TC_MOP2", "90") + "</TC_MOP></DataElem>" + R"(<DataElem Index="1"><TC_MOP>)" +
            Value("TC_MOP2", "10") + "<TC_MOP5>51</TC_MOP5></TC_MOP></DataElem>" + R"(<DataElem Index="9"><TC_MOP>)" +
            Value("TC_MOP5", "95") + "</TC_MOP></DataElem>" + R"(<DataElem Index="2"><TC_MOP><TC_MOP2>32</TC_MOP2>)" +
            Value("TC_MOP5", "20") + "</TC_MOP></DataElem></DataElem></ToolList>";
        WriteBack(s, handedBack);
        EXPECT_THAT(s.WorkerErrors(), IsEmpty());
        EXPECT_THAT(StoredValues(s), ElementsAre("10", "51", "32", "20"));
    });
}

// Every case is tried in the C locale and in a decimal-comma locale: the
// locale reads a number in none of these names.
TEST(WriteTargets, AValueGoesOnlyIntoTheElementOfItsOwnName) {
    struct Case {
        std::string name;         // of the edited element in edge 1's TC_MOP
        const char* description;  // of the failure; nothing written
    };
    const Case cases[] = {
        {"TC_MOP5", nullptr},
        {"TC_MOP1.5", "Elementname passt nicht zu seiner Gruppe"},
        {"TC_MOP1E5", "Elementname passt nicht zu seiner Gruppe"},
        {"TC_MOP05", "Elementname passt nicht zu seiner Gruppe"},
        {"TC_DP5", "Elementname passt nicht zu seiner Gruppe"},
        {"TC_MOP32767", "Objektvariable nicht festgelegt"},  // a number, but no element of that name
        {"TC_MOP32768", "Überlauf"},
        {"TC_MOP" + std::string(16000, '1'), "Überlauf"},
    };
    for (const char* locale : {"C", kGermanLocale}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name.substr(0, 16));
            InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
                ThreadLocale inLocale(locale);
                if (!inLocale.Installed()) GTEST_SKIP() << locale << " is not generated on this machine";
                WriteBack(s, Tool(Value(c.name, "7")));
                if (!c.description) {
                    EXPECT_THAT(s.WorkerErrors(), IsEmpty());
                    EXPECT_THAT(StoredValues(s), ElementsAre("31", "7", "32", "52"));
                    return;
                }
                EXPECT_THAT(StoredValues(s), ElementsAre("31", "51", "32", "52"));
                ASSERT_THAT(ErrorCodes(s.WorkerErrors()), ElementsAre(3, 23));
                EXPECT_EQ(s.WorkerErrors()[0].text,
                          std::string("PlaceDataProxy.SetChangedPlaceData()") + c.description);
            });
        }
    }
}

}  // namespace
}  // namespace kestwick::test
