#include <gtest/gtest.h>

#include <string>
#include <variant>

#include <kestwick/xmldom/XmlDom.h>
#include "common/TraceModules.h"
#include "common/XPathHelpers.h"
#include "sim/host/FreshThread.h"
#include "tests/support/SimHostThread.h"
#include "tests/support/ThreadLocale.h"

namespace kestwick {
namespace {

using test::RunWithSimHost;

// Tool data sits in the outer DataElem and edge data in the nested one. Both spellings of an empty
// element occur, and the blanks around the 7 show that text is not trimmed.
constexpr const char* kTool = R"(<ToolList><DataElem Index="0">
  <TC_TP><TC_TP1>3</TC_TP1><TC_TP2/><TC_TP3>  7 </TC_TP3></TC_TP>
  <DataElem Index="1"><TC_MOP><TC_MOP1>12.5</TC_MOP1><TC_MOP2></TC_MOP2></TC_MOP></DataElem>
</DataElem></ToolList>)";

xmldom::Element Edge(const xmldom::Document& document) {
    // The outer DataElem has ToolList as its parent, so this path matches just the nested one.
    return document.selectSingleNode("//DataElem/DataElem").asElement();
}

TEST(GetValFromXPath, GivesTheElementsTextOrTheDefaultWhenNothingMatches) {
    const struct {
        const char* xpath;
        const char* expected;
    } cases[] = {
        {"TC_MOP/TC_MOP1", "12.5"},                              // relative to the edge
        {"TC_MOP/TC_MOP2", ""},                                  // present but empty: not the default
        {"TC_MOP/TC_MOP3", "dflt"},                              // absent
        {"TC_TP/TC_TP1", "dflt"},                                // not below the edge
        {"//TC_TP/TC_TP1", "3"},                                 // "//" searches the whole document
        {"//TC_TP/TC_TP2", ""},     {"//TC_TP/TC_TP3", "  7 "},  // the text as it stands
        {"//TC_TP/TC_TP9", "dflt"},
    };
    const auto trace = RunWithSimHost([&] {
        const xmldom::Document document = xmldom::Document::parse(kTool);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.xpath);
            EXPECT_EQ(GetValFromXPath(Edge(document), c.xpath, "dflt"), c.expected);
        }
    });
    // Falling back to the default is a normal result and leaves no entry.
    EXPECT_TRUE(trace->Entries().empty());
}

// The path is invalid and would give an empty text if evaluated, so getting the default shows that
// the missing context is noticed first.
TEST(GetValFromXPath, WithoutContextGivesTheDefaultAndTouchesNothing) {
    // No host factory: a trace entry or an XPath evaluation would fail.
    sim::RunOnFreshThread([] { EXPECT_EQ(GetValFromXPath(xmldom::Node(), "//[", "dflt"), "dflt"); });
}

TEST(GetValFromXPath, TracesWhatIsNoElementValueAndGivesEmptyText) {
    const struct {
        const char* xpath;
        const char* number;
    } cases[] = {
        {"//DataElem/@Index", "(13)"},  // an attribute
        {"//TC_TP1/text()", "(13)"},    // a text node
        {"//[", ""},                    // no valid XPath
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xpath);
        // Each row gets its own simulated host, so the count of one error below applies to that
        // row alone.
        const auto trace = RunWithSimHost([&] {
            const xmldom::Document document = xmldom::Document::parse(kTool);
            // The default is passed but must not come back: a failure gives an empty text, which a
            // caller can tell from an absent value.
            EXPECT_EQ(GetValFromXPath(document.documentElement(), c.xpath, "dflt"), "");
        });
        const auto errors = trace->Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].module, trace::kModGlobal);
        EXPECT_EQ(errors[0].code, 20);
        EXPECT_TRUE(errors[0].text.starts_with("modGlobal.GetValFromXPath: ")) << errors[0].text;
        EXPECT_TRUE(errors[0].text.ends_with(")")) << errors[0].text;
        EXPECT_NE(errors[0].text.find(c.number), std::string::npos) << errors[0].text;
    }
}

// A document from the host with 100,000 elements nested under a value: its
// text is gathered without a stack frame per level.
TEST(GetValFromXPath, ReadsAValueNestedDeeperThanAnyStack) {
    constexpr int kDepth = 100000;
    std::string xml = "<ToolList><DataElem><TC_TP><TC_TP2>";
    for (int i = 0; i < kDepth; ++i) xml += "<a>";
    // The text stands in the innermost element, so it is found only if all 100,000 levels are
    // walked.
    xml += "DRILL";
    for (int i = 0; i < kDepth; ++i) xml += "</a>";
    xml += "</TC_TP2></TC_TP></DataElem></ToolList>";
    const auto trace = RunWithSimHost([&] {
        const xmldom::Document document = xmldom::Document::parse(xml);
        EXPECT_EQ(GetValFromXPath(document.documentElement(), "//TC_TP/TC_TP2", ""), "DRILL");
    });
    EXPECT_TRUE(trace->Errors().empty());
}

// The context is valid here, so the bad path is evaluated and fails. Tracing that failure then
// fails as well for lack of a factory, and the caller still gets an empty text.
TEST(GetValFromXPath, NeverThrowsWhenTheFailureCannotBeTraced) {
    sim::RunOnFreshThread([] {
        const xmldom::Document document = xmldom::Document::parse(kTool);
        EXPECT_EQ(GetValFromXPath(document, "//[", "dflt"), "");
    });
}

using Suffix = std::variant<int16_t, std::string>;

// The tail is the trailing ASCII digits and nothing the locale reads as a
// number around them: in the C locale and in a decimal-comma one alike.
TEST(GetNumericSuffix, CutsTheDigitTailOffAName) {
    const struct {
        std::string text;
        Suffix expected;
    } cases[] = {
        {"TC_MOP11", std::string("11")},
        {"TC_DP25", std::string("25")},
        {"TC_TP2", std::string("2")},
        {"12345", std::string("12345")},
        {"TC_MOP05", std::string("05")},
        {"DataElem", int16_t{-1}},
        {"TC_DP25a", int16_t{-1}},
        {"", int16_t{-1}},
        {"X1.5", std::string("5")},
        {"X1,5", std::string("5")},
        {"X1E5", std::string("5")},
        {"X-1", std::string("1")},
        {"X 12", std::string("12")},
        {"X12 ", int16_t{-1}},
        {"ÄÖ7", std::string("7")},
        {"X\u0663", int16_t{-1}},  // ARABIC-INDIC DIGIT THREE is no ASCII digit
        {"X" + std::string(100000, '9'), std::string(100000, '9')},
    };
    for (const char* locale : {"C", test::kGermanLocale}) {
        sim::RunOnFreshThread([&] {
            test::ThreadLocale inLocale(locale);
            if (!inLocale.Installed()) GTEST_SKIP() << locale << " is not generated on this machine";
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(locale) + ": " + c.text.substr(0, 16));
                EXPECT_EQ(GetNumericSuffix(c.text), c.expected);
            }
        });
    }
}

}  // namespace
}  // namespace kestwick
