/*
 * Checks XML2PATS, which copies a tool description from an XML document into a stub: the tool's
 * values first, then one stub edge per edge number. A test passes XML to Scene::Map, or calls
 * XML2PATS directly, and compares the return value, the stub's contents and the traced errors. The
 * return value is 0 on success and otherwise the number of the error that ended the mapping.
 * ToolDataValid is the stub's sign of a complete run: the tests expect it to be false after a
 * failure, even where some values have already been written.
 */
#include "placedata/XML2PATS.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/TraceModules.h"
#include "sim/host/SimHost.h"
#include "tests/support/ErrorCodes.h"
#include "tests/support/FreshScene.h"
#include "tests/support/ThreadLocale.h"

namespace kestwick {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A tool with two edges as the reader builds it.
constexpr const char* kTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1">)"
    R"(<TC_TP><TC_TP1>3</TC_TP1><TC_TP2>DRILL_8</TC_TP2><TC_TP3>1</TC_TP3>)"
    R"(<TC_TP4>2</TC_TP4><TC_TP5>3</TC_TP5><TC_TP6>4</TC_TP6><TC_TP7>120</TC_TP7>)"
    R"(<TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)"
    R"(<DataElem Index="1"><TC_DP><TC_DP1>200</TC_DP1></TC_DP><TC_MOP>)"
    R"(<TC_MOP1>1.5</TC_MOP1><TC_MOP2>12.5</TC_MOP2><TC_MOP3>10</TC_MOP3>)"
    R"(<TC_MOP4>300</TC_MOP4><TC_MOP11>20</TC_MOP11><TC_MOP13>500</TC_MOP13></TC_MOP></DataElem>)"
    R"(<DataElem Index="2"><TC_DP><TC_DP1>120</TC_DP1></TC_DP>)"
    R"(<TC_MOP><TC_MOP2>7</TC_MOP2></TC_MOP></DataElem></DataElem></ToolList>)";

// One host with one stub, built anew for each scene. The host must stay declared before the stub,
// because members are initialised in declaration order and the stub comes from the host.
struct Scene {
    sim::SimHost host;
    std::shared_ptr<sim::SimPlaceAndToolStub> stub = host.NewStub();

    int32_t Map(const std::string& xml) { return XML2PATS(stub, xmldom::Document::parse(xml).documentElement()); }
    std::vector<sim::TraceEntry> Errors() const { return host.Trace().Errors(trace::kRPCContainer); }
};

// kTool with one value element's text replaced (or the element removed
// when text is nullptr).
std::string WithValue(const std::string& element, const char* text) {
    // Only the first occurrence is changed, so for TC_MOP2 or TC_DP1 the first edge is altered and
    // the second keeps its value. Searching with the angle brackets keeps TC_MOP1 from matching
    // TC_MOP11. The element must occur in kTool: otherwise begin is npos and replace throws
    // std::out_of_range. An empty text is not the same as nullptr: it leaves the element in place
    // with no content.
    std::string xml = kTool;
    const std::string open = "<" + element + ">";
    const std::string close = "</" + element + ">";
    const auto begin = xml.find(open);
    const auto end = xml.find(close, begin) + close.size();
    xml.replace(begin, end - begin, text ? open + text + close : std::string());
    return xml;
}

TEST(XML2PATS, WritesTheToolAndEveryEdge) {
    test::InFreshScene<Scene>([](Scene& s) {
        EXPECT_EQ(s.Map(kTool), 0);
        const auto& stub = *s.stub;
        EXPECT_EQ(stub.DuploNo(), 3);
        EXPECT_EQ(stub.ToolId(), "DRILL_8");
        EXPECT_EQ(stub.TcTp3(), 1);
        EXPECT_EQ(stub.TcTp4(), 2);
        EXPECT_EQ(stub.TcTp5(), 3);
        EXPECT_EQ(stub.TcTp6(), 4);
        EXPECT_EQ(stub.TcTp7(), 120);
        EXPECT_EQ(stub.TcTp8(), 2);
        EXPECT_EQ(stub.TcTp9(), 1);
        // The stub has a single value of this kind for the whole tool. It comes from the first
        // TC_DP1 in the document, here 200 from edge 1, not 120 from edge 2.
        EXPECT_EQ(stub.TcDp1(), 200);
        EXPECT_TRUE(stub.ToolDataValid());
        ASSERT_EQ(stub.Edges().size(), 2u);
        const auto& first = *stub.Edges()[0];
        EXPECT_EQ(first.EdgeNo(), 1);
        // TcMop1, TcMop2 and TcMop11 hold hundredths, so 1.5 becomes 150, 12.5 becomes 1250 and 20
        // becomes 2000. TcMop3, TcMop4 and TcMop13 are taken over unscaled.
        EXPECT_EQ(first.TcMop1(), 150);
        EXPECT_EQ(first.TcMop2(), 1250);
        EXPECT_EQ(first.TcMop3(), 10);
        EXPECT_EQ(first.TcMop4(), 300);
        EXPECT_EQ(first.TcMop11(), 2000);
        EXPECT_EQ(first.TcMop13(), 500);
        const auto& second = *stub.Edges()[1];
        EXPECT_EQ(second.EdgeNo(), 2);
        EXPECT_EQ(second.TcMop2(), 700);
        EXPECT_EQ(second.TcMop1(), 0) << "absent values default to 0";
        EXPECT_TRUE(s.Errors().empty());
    });
}

TEST(XML2PATS, TracesTheToolGroupAndEachEdgeEvenWithTracingOff) {
    test::InFreshScene<Scene>([](Scene& s) {
        // The three lines below must appear although all modules are switched off, so the mapping
        // may not make them depend on the trace switch.
        s.host.Trace().SetAllOn(false);
        s.Map(kTool);
        const auto lines = s.host.Trace().Lines(trace::kRPCContainer);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0],
                  "RPCContainer.XML2PATS() ixmlElement.xml = (<TC_TP><TC_TP1>3</TC_TP1>"
                  "<TC_TP2>DRILL_8</TC_TP2><TC_TP3>1</TC_TP3><TC_TP4>2</TC_TP4><TC_TP5>3</TC_TP5>"
                  "<TC_TP6>4</TC_TP6><TC_TP7>120</TC_TP7><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)");
        EXPECT_EQ(lines[1], "RPCContainer.XML2PATS() iEdgeNo = (1)");
        EXPECT_EQ(lines[2], "RPCContainer.XML2PATS() iEdgeNo = (2)");
    });
}

TEST(XML2PATS, ConvertsEachValueByItsTargetType) {
    // A row expecting an error leaves check null; the loop calls check only when result is 0.
    struct Case {
        const char* element;
        const char* text;  // nullptr: the element is absent
        int32_t result;
        std::function<bool(const sim::SimPlaceAndToolStub&)> check;
    };
    // Builds a check that calls the given getter on the stub's first edge, the edge that WithValue
    // alters for the TC_MOP elements.
    const auto mop = [](auto member, int32_t want) {
        return [member, want](const sim::SimPlaceAndToolStub& stub) { return ((*stub.Edges()[0]).*member)() == want; };
    };
    using Edge = sim::SimPlaceToolEdge;
    // Ties round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 0.125 scaled to 12.5 gives
    // 12 while 0.375 scaled to 37.5 gives 38. TC_TP3 takes 0 to 255, and TC_TP1 fails at 32768,
    // one above the signed 16-bit range. A scaled value outside 32 bits is no error but becomes
    // 999999999: -21474836.49 gives -2147483649, one below the minimum. The unscaled TC_MOP3 fails
    // with an overflow instead. An absent number counts as 0, an empty one is a type mismatch.
    const Case cases[] = {
        {"TC_TP3", "255", 0, [](const auto& stub) { return stub.TcTp3() == 255; }},
        {"TC_TP3", "256", err::kOverflow, nullptr},
        {"TC_TP3", "-1", err::kOverflow, nullptr},
        {"TC_TP3", "", err::kTypeMismatch, nullptr},
        {"TC_TP3", nullptr, 0, [](const auto& stub) { return stub.TcTp3() == 0; }},
        {"TC_TP2", "", 0, [](const auto& stub) { return stub.ToolId().empty(); }},
        {"TC_TP2", nullptr, 0, [](const auto& stub) { return stub.ToolId() == "-"; }},
        {"TC_TP1", "2.5", 0, [](const auto& stub) { return stub.DuploNo() == 2; }},
        {"TC_TP1", "3.5", 0, [](const auto& stub) { return stub.DuploNo() == 4; }},
        {"TC_TP1", "32768", err::kOverflow, nullptr},
        {"TC_TP1", "x", err::kTypeMismatch, nullptr},
        {"TC_TP8", "-32768", 0, [](const auto& stub) { return stub.TcTp8() == -32768; }},
        {"TC_DP1", nullptr, 0, [](const auto& stub) { return stub.TcDp1() == 120; }},
        {"TC_MOP1", "0.125", 0, mop(&Edge::TcMop1, 12)},
        {"TC_MOP1", "0.375", 0, mop(&Edge::TcMop1, 38)},
        {"TC_MOP2", "1e30", 0, mop(&Edge::TcMop2, 999999999)},
        {"TC_MOP2", "", err::kTypeMismatch, nullptr},
        {"TC_MOP11", "-21474836.49", 0, mop(&Edge::TcMop11, 999999999)},
        {"TC_MOP3", "2147483648", err::kOverflow, nullptr},
        {"TC_MOP13", "2.5", 0, mop(&Edge::TcMop13, 2)},
    };
    for (const Case& c : cases) {
        // A scene per row keeps edges, values and errors of one row out of the next.
        test::InFreshScene<Scene>([&](Scene& s) {
            const std::string label = std::string(c.element) + " = " + (c.text ? c.text : "(absent)");
            EXPECT_EQ(s.Map(WithValue(c.element, c.text)), c.result) << label;
            if (c.result == 0) {
                EXPECT_TRUE(c.check(*s.stub)) << label;
                EXPECT_TRUE(s.stub->ToolDataValid()) << label;
            } else {
                EXPECT_FALSE(s.stub->ToolDataValid()) << label;
                // A failed ASSERT leaves only this lambda, so the remaining rows still run; it
                // also keeps Errors()[0] below from being read when there is no entry.
                ASSERT_THAT(test::ErrorCodes(s.Errors()), ElementsAre(30)) << label;
                EXPECT_THAT(s.Errors()[0].text, HasSubstr("RPCContainer.XML2PATS: ")) << label;
                EXPECT_THAT(s.Errors()[0].text, HasSubstr("(" + std::to_string(c.result) + ")")) << label;
            }
        });
    }
}

TEST(XML2PATS, ReadsNumbersWithTheLocaleDecimalSeparator) {
    test::InFreshScene<Scene>([](Scene& s) {
        // With this locale the comma separates decimals: 2,5 rounds to 2, and 0,125 scales to 12.5
        // and rounds to 12. The text 0.125, valid in the other tests, is then a type mismatch.
        const test::ThreadLocale german("de_DE.UTF-8");
        if (!german.Installed()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        const auto tool = [](const char* mop1) {
            return std::string(R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP1>2,5</TC_TP1></TC_TP>)") +
                   R"(<DataElem Index="1"><TC_MOP><TC_MOP1>)" + mop1 +
                   "</TC_MOP1></TC_MOP></DataElem></DataElem></ToolList>";
        };
        EXPECT_EQ(s.Map(tool("0,125")), 0);
        EXPECT_EQ(s.stub->DuploNo(), 2);
        EXPECT_EQ(s.stub->Edges()[0]->TcMop1(), 12);
        EXPECT_EQ(s.Map(tool("0.125")), err::kTypeMismatch);
    });
}

TEST(XML2PATS, StopsAtTheFirstFailureKeepingWhatWasWritten) {
    test::InFreshScene<Scene>([](Scene& s) {
        // 300 exceeds the 255 that the target can hold. Values are written in the order of their
        // numbers and edges come last, so TcTp4 is set, TcTp6 still has its initial 0 and no edge
        // exists.
        EXPECT_EQ(s.Map(WithValue("TC_TP5", "300")), err::kOverflow);
        EXPECT_EQ(s.stub->TcTp4(), 2) << "written before the failure";
        EXPECT_EQ(s.stub->TcTp6(), 0) << "not reached";
        EXPECT_TRUE(s.stub->Edges().empty());
    });
}

TEST(XML2PATS, ADocumentWithoutToolGroupGetsTheDefaultFirstEdgeAndNoEdges) {
    test::InFreshScene<Scene>([](Scene& s) {
        // An edge is there beforehand so that the test can tell untouched edges from edges that
        // were never created; edge 1 would otherwise match the document's edge and receive its 5.
        s.stub->AddEdge(1);
        const int32_t result =
            s.Map(R"(<ToolList><DataElem Index="1"><DataElem Index="1"><TC_DP><TC_DP1>200</TC_DP1>)"
                  R"(</TC_DP><TC_MOP><TC_MOP2>5</TC_MOP2></TC_MOP></DataElem></DataElem></ToolList>)");
        EXPECT_EQ(result, err::kMissingObject);
        // The default wins although the document holds a TC_DP1 of 200: without a tool group the
        // document's value is not used.
        EXPECT_EQ(s.stub->TcDp1(), 9999);
        EXPECT_EQ(s.stub->ToolId(), "") << "no tool-level value is written";
        ASSERT_EQ(s.stub->Edges().size(), 1u);
        EXPECT_EQ(s.stub->Edges()[0]->TcMop2(), 0) << "edges untouched";
        EXPECT_FALSE(s.stub->ToolDataValid());
        // Two entries in this order: 31 for the missing group, then 30 for the failure that ends
        // the mapping.
        EXPECT_THAT(test::ErrorCodes(s.Errors()), ElementsAre(31, 30));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.XML2PATS() ixmlElement is nothing = true");
    });
}

TEST(XML2PATS, AMissingElementLeavesTheStubUntouchedAndIsAFailure) {
    test::InFreshScene<Scene>([](Scene& s) {
        EXPECT_EQ(XML2PATS(s.stub, xmldom::Node()), err::kMissingObject);
        // The missing argument is reported once, as 39, without the 30 that other failures leave.
        EXPECT_THAT(test::ErrorCodes(s.Errors()), ElementsAre(39));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.XML2PATS() theIXmlDomElement is nothing = true");
        EXPECT_EQ(s.stub->TcDp1(), 0) << "not even the default is written";
        EXPECT_FALSE(s.stub->ToolDataValid());
    });
}

TEST(XML2PATS, EdgesAreMatchedByNumberAndALoneFirstEdgeIsRenumbered) {
    struct Case {
        std::vector<int16_t> stubEdges;
        const char* documentIndexes;  // edge elements of the document
        std::vector<int16_t> afterwards;
    };
    // A lone stub edge 1 takes over the document's number 2, but stays when the document has an
    // edge 1 itself, and 3 is then added. With two stub edges, or a lone edge 4, nothing is
    // renumbered and the new number is appended. Two document edges numbered 2 share one stub
    // edge.
    const Case cases[] = {
        {{1}, R"(<DataElem Index="2"/>)", {2}},          {{1}, R"(<DataElem Index="1"/><DataElem Index="3"/>)", {1, 3}},
        {{1, 2}, R"(<DataElem Index="3"/>)", {1, 2, 3}}, {{}, R"(<DataElem Index="2"/><DataElem Index="2"/>)", {2}},
        {{4}, R"(<DataElem Index="1"/>)", {4, 1}},
    };
    for (const Case& c : cases) {
        test::InFreshScene<Scene>([&](Scene& s) {
            for (int16_t edgeNo : c.stubEdges) s.stub->AddEdge(edgeNo);
            // The empty TC_TP is needed: a document without a tool group fails before its edges
            // are mapped.
            const std::string xml =
                std::string(R"(<ToolList><DataElem Index="1"><TC_TP/>)") + c.documentIndexes + "</DataElem></ToolList>";
            EXPECT_EQ(s.Map(xml), 0) << c.documentIndexes;
            std::vector<int16_t> numbers;
            for (const auto& edge : s.stub->Edges()) numbers.push_back(edge->EdgeNo());
            EXPECT_EQ(numbers, c.afterwards) << c.documentIndexes;
        });
    }
}

TEST(XML2PATS, TheLaterOfTwoEdgeElementsWithOneIndexWins) {
    test::InFreshScene<Scene>([](Scene& s) {
        EXPECT_EQ(
            s.Map(R"(<ToolList><DataElem Index="1"><TC_TP/>)"
                  R"(<DataElem Index="1"><TC_MOP><TC_MOP4>1</TC_MOP4></TC_MOP></DataElem>)"
                  R"(<DataElem Index="1"><TC_MOP><TC_MOP4>2</TC_MOP4></TC_MOP></DataElem></DataElem></ToolList>)"),
            0);
        // The second element finds the edge that the first one created and overwrites its value,
        // so 2 remains and no second edge appears.
        ASSERT_EQ(s.stub->Edges().size(), 1u);
        EXPECT_EQ(s.stub->Edges()[0]->TcMop4(), 2);
    });
}

TEST(XML2PATS, AnEdgeWithoutUsableIndexFailsTheMapping) {
    struct Case {
        const char* edge;
        int32_t result;
    };
    // A missing attribute, a text that is no number and a number beyond the signed 16-bit limit of
    // 32767 each give their own error.
    const Case cases[] = {{"<DataElem/>", err::kMissingObject},
                          {R"(<DataElem Index="x"/>)", err::kTypeMismatch},
                          {R"(<DataElem Index="40000"/>)", err::kOverflow}};
    for (const Case& c : cases) {
        test::InFreshScene<Scene>([&](Scene& s) {
            const std::string xml =
                std::string(R"(<ToolList><DataElem Index="1"><TC_TP/>)") + c.edge + "</DataElem></ToolList>";
            EXPECT_EQ(s.Map(xml), c.result) << c.edge;
            EXPECT_FALSE(s.stub->ToolDataValid()) << c.edge;
            EXPECT_THAT(test::ErrorCodes(s.Errors()), ElementsAre(30)) << c.edge;
        });
    }
}

TEST(XML2PATS, TheWholeDocumentIsSearchedFromAnyOfItsNodes) {
    test::InFreshScene<Scene>([](Scene& s) {
        // A second tool group and value elements outside their group: the
        // first matches in document order count, wherever they are.
        const xmldom::Document doc = xmldom::Document::parse(
            R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1></TC_TP><TC_TP3>9</TC_TP3>)"
            R"(<DataElem Index="1"><TC_DP><TC_DP1>5</TC_DP1></TC_DP></DataElem>)"
            R"(<TC_TP><TC_TP1>2</TC_TP1><TC_TP3>7</TC_TP3></TC_TP></DataElem></ToolList>)");
        // Starting from a node deep inside an edge shows that the search does not begin at the
        // node passed in: the tool groups lie outside it.
        const xmldom::Node edgeValue = doc.selectSingleNode("//TC_DP1");
        EXPECT_EQ(XML2PATS(s.stub, edgeValue), 0);
        EXPECT_EQ(s.stub->DuploNo(), 1);
        // The 9 comes first in the document but stands outside a TC_TP, so it is passed over. The
        // first group has no TC_TP3, which leaves the 7 of the second group, while DuploNo comes
        // from the first.
        EXPECT_EQ(s.stub->TcTp3(), 7);
        EXPECT_EQ(s.stub->TcDp1(), 5);
        EXPECT_EQ(s.stub->Edges().size(), 1u);
    });
}

TEST(XML2PATS, AFailingHostCallEndsTheMappingWithItsNumber) {
    test::InFreshScene<Scene>([](Scene& s) {
        s.host.Faults().Throw("Stub.TcTp7.put", Error(440, "Automatisierungsfehler"));
        // The host error's number is returned unchanged, and the traced text carries the same
        // number in brackets.
        EXPECT_EQ(s.Map(kTool), 440);
        ASSERT_THAT(test::ErrorCodes(s.Errors()), ElementsAre(30));
        EXPECT_EQ(s.Errors()[0].text, "RPCContainer.XML2PATS: Automatisierungsfehler (440)");
        EXPECT_FALSE(s.stub->ToolDataValid());
    });
}

TEST(XML2PATS, NoHostCallFailureEscapesOrPassesAsSuccess) {
    test::InFreshScene<Scene>([](Scene& s) {
        sim::Faults& faults = s.host.Faults();
        // Fails each call of the mapping in turn until a run gets through.
        for (int64_t n = 1;; ++n) {
            // Each run needs its own stub, since values and edges left by an earlier run would
            // change what the next one does. It is made before the fault is armed, so that the
            // count of calls starts with the mapping.
            auto stub = s.host.NewStub();
            const std::size_t injected = faults.Injected().size();
            faults.Throw(sim::Faults::kAnyCall, Error(1001, "Hostfehler"), sim::FaultWhen::OnCall(n));
            const int32_t result = XML2PATS(stub, xmldom::Document::parse(kTool).documentElement());
            // Disarms a fault that did not fire, so that it cannot strike in the checks below.
            faults.ClearAll();
            // No new injection means that the mapping made fewer than n calls, so every call has
            // had its turn and this run must succeed.
            if (faults.Injected().size() == injected) {
                EXPECT_EQ(result, 0);
                // Guards against a loop that ends early and proves little: n is one more than the
                // number of calls, so at least 30 calls must have been made to fail.
                EXPECT_GT(n, 30) << "the mapping makes a host call per value";
                break;
            }
            EXPECT_NE(result, 0) << "failed: " << faults.Injected().back();
            EXPECT_FALSE(stub->ToolDataValid()) << "failed: " << faults.Injected().back();
        }
    });
}

}  // namespace
}  // namespace kestwick
