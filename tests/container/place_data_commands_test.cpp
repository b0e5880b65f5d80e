/*
 * Checks the four commands a place data proxy can raise: read, lock, restore lifetime and write
 * back. Each test stores a tool as XML next to its stub, hands a proxy to the container so that it
 * gets a worker, raises a command and then compares the result code, the stored XML and the stub,
 * which have to agree. A command that succeeds answers with its own number plus 10, one that fails
 * with kCommandFailed. ToolXml builds both the stored tool and the edited document the host hands
 * back, in which OldValue marks an edit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <kestwick/host/PlaceDataProxy.h>
#include "placedata/RPCPlaceDataWorker.h"
#include "tests/support/PlaceDataScene.h"

namespace kestwick::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The values of a two-edge tool that the commands work on. Both edges have
// the prewarning limits 5 (TC_MOP1) and 10 (TC_MOP3) and the setpoints 60
// (TC_MOP11) and 500 (TC_MOP13).
struct Tool {
    // A set of bits: in the cases below 4 stands for locked and 16 for a reached prewarning limit.
    // So 6 is state 2 with the lock, 18 is state 2 with the prewarning, and 22 has both.
    int tp8 = 2;  // tool state
    // Selects the watched values: 1 is TC_MOP2, 2 is TC_MOP4, 3 is both and 0 is none.
    int tp9 = 1;  // monitoring kind
    // One value for each edge. The defaults lie above the prewarning limits, so an unchanged tool
    // is neither locked nor prewarned.
    std::string mop2[2] = {"30", "40"};
    std::string mop4[2] = {"300", "400"};
};

// The tool's XML; with old values given, every monitoring value that
// differs from them carries its old value as OldValue, as in a document
// the host hands back.
std::string ToolXml(const Tool& tool, const Tool* old = nullptr) {
    // A null oldText or an equal text gives a plain element. With "40" as old and "41" as new
    // value the result is <TC_MOP2 OldValue="40">41</TC_MOP2>.
    const auto value = [&](const char* name, const std::string& text, const std::string* oldText) {
        const std::string mark = oldText && *oldText != text ? " OldValue=\"" + *oldText + "\"" : "";
        return "<" + std::string(name) + mark + ">" + text + "</" + name + ">";
    };
    // TC_TP8 and TC_TP9 are written without OldValue even when the old tool differs, so a changed
    // state is not marked as an edit. The tool's DataElem has Index 1, the same as its first edge;
    // the write-back cases further down rely on that.
    std::string xml = R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1>)"
                      R"(<TC_TP2>DRILL_8</TC_TP2><TC_TP8>)" +
                      std::to_string(tool.tp8) + "</TC_TP8><TC_TP9>" + std::to_string(tool.tp9) + "</TC_TP9></TC_TP>";
    for (int e = 0; e < 2; ++e) {
        xml += R"(<DataElem Index=")" + std::to_string(e + 1) + R"("><TC_DP><TC_DP1>120</TC_DP1></TC_DP><TC_MOP>)";
        xml += "<TC_MOP1>5</TC_MOP1>" + value("TC_MOP2", tool.mop2[e], old ? &old->mop2[e] : nullptr);
        xml += "<TC_MOP3>10</TC_MOP3>" + value("TC_MOP4", tool.mop4[e], old ? &old->mop4[e] : nullptr);
        xml += "<TC_MOP11>60</TC_MOP11><TC_MOP13>500</TC_MOP13></TC_MOP></DataElem>";
    }
    return xml + "</DataElem></ToolList>";
}

const std::string kPlainTool = ToolXml(Tool{});

std::string StoredState(const PlaceDataScene& s) { return s.stored.selectSingleNode("//TC_TP/TC_TP8").text(); }

TEST(PlaceDataCommands, WithoutStoredXmlEveryCommandFails) {
    for (int32_t command :
         {host::PROXY_READ_DATA, host::PROXY_LOCK_TOOL, host::PROXY_RESTORE_LIFETIME, host::PROXY_WRITE_DATA}) {
        InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
            auto proxy = s.HandOverProxy();
            proxy->toolStub = s.host.NewStub();  // a stub the registry knows nothing of
            // The write command gets a complete document, so that the missing stored XML is the
            // only reason left for it to fail.
            proxy->toolData = xmldom::Document::parse(kPlainTool).documentElement();
            proxy->RaiseNewCommand(command);
            EXPECT_THAT(proxy->CommandResults(), ElementsAre(host::kCommandFailed)) << command;
            EXPECT_THAT(proxy->ToolDataGiven(), IsEmpty()) << command;
            // The new stub starts with state 0, so a 0 here means that the command did not touch
            // it.
            EXPECT_EQ(proxy->toolStub->TcTp8(), 0) << command;
            // A place without stored XML is an ordinary answer: the proxy gets the failure code,
            // but no error goes into the trace.
            EXPECT_THAT(s.PlaceDataErrors(), IsEmpty()) << command;
        });
    }
}

TEST(PlaceDataCommands, ReadHandsOverTheVeryStoredElement) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(kPlainTool);
        auto proxy = s.HandOverProxy();
        proxy->RaiseNewCommand(host::PROXY_READ_DATA);
        ASSERT_EQ(proxy->ToolDataGiven().size(), 1u);
        EXPECT_EQ(proxy->ToolDataGiven()[0], s.stored);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(21));
        EXPECT_THAT(s.host.Trace().Lines(trace::kRPCPlaceDataWorker),
                    ElementsAre("VeskPlaceDataWorker.Init()",
                                "VeskPlaceDataWorker.pPlaceData_OnNewCommand NewCommand = PROXY_READ_DATA"));
    });
}

TEST(PlaceDataCommands, LockSetsTheLockBitInXmlAndStub) {
    struct Case {
        int state;
        int locked;
    };
    // The lock bit is 4 and is added with a bitwise or: 2 becomes 6, and 6 stays 6. The negative
    // states have the top bit of a signed 16-bit number set, which has to survive: -32768 becomes
    // -32764, and -1 already has all bits set.
    const Case cases[] = {{2, 6}, {6, 6}, {0, 4}, {-32768, -32764}, {-1, -1}};
    for (const Case& c : cases) {
        InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
            s.StoreTool(ToolXml({.tp8 = c.state}));
            auto proxy = s.HandOverProxy();
            proxy->RaiseNewCommand(host::PROXY_LOCK_TOOL);
            EXPECT_EQ(StoredState(s), std::to_string(c.locked)) << c.state;
            EXPECT_EQ(s.stub->TcTp8(), c.locked) << c.state;
            EXPECT_THAT(proxy->CommandResults(), ElementsAre(22)) << c.state;
        });
    }
}

TEST(PlaceDataCommands, RestoreResetsTheRemainingValuesOfTheWatchedKinds) {
    struct Case {
        int kind;
        int state;
        int restored;
        bool first;   // TC_MOP2 reset from TC_MOP11
        bool second;  // TC_MOP4 reset from TC_MOP13
    };
    // Restoring clears the bits 4 and 16 and leaves the others: 22 becomes 2, 20 becomes 0 and
    // -32748, which is -32768 + 20, becomes -32768. The kind only decides which remaining values
    // are reset; with kind 0 none is, yet the bit 16 is still cleared.
    const Case cases[] = {
        {3, 22, 2, true, true},   {1, 22, 2, true, false},         {2, 20, 0, false, true},
        {0, 16, 0, false, false}, {3, -32748, -32768, true, true},
    };
    for (const Case& c : cases) {
        InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
            s.StoreTool(ToolXml({.tp8 = c.state, .tp9 = c.kind}));
            auto proxy = s.HandOverProxy();
            proxy->RaiseNewCommand(host::PROXY_RESTORE_LIFETIME);
            EXPECT_THAT(proxy->CommandResults(), ElementsAre(23)) << c.kind;
            EXPECT_EQ(StoredState(s), std::to_string(c.restored)) << c.kind;
            EXPECT_EQ(s.stub->TcTp8(), c.restored) << c.kind;
            const auto edges = s.stored.selectNodes("DataElem/DataElem");
            for (std::size_t e = 0; e < 2; ++e) {
                const auto& stubEdge = *s.stub->Edges()[e];
                // A reset value equals the setpoint of the same edge, 60 in the XML; otherwise the
                // edge keeps its default of 30 or 40.
                EXPECT_EQ(edges.item(e).selectSingleNode("TC_MOP/TC_MOP2").text(), c.first ? "60" : Tool{}.mop2[e]);
                // The stub keeps TcMop2 in hundredths, so 60 in the XML is 6000 here and an
                // untouched 30 is 3000.
                EXPECT_EQ(stubEdge.TcMop2(), c.first ? 6000 : std::stoi(Tool{}.mop2[e]) * 100);
                EXPECT_EQ(edges.item(e).selectSingleNode("TC_MOP/TC_MOP4").text(), c.second ? "500" : Tool{}.mop4[e]);
                // TcMop4 has no such factor: 500 in the XML is 500 in the stub.
                EXPECT_EQ(stubEdge.TcMop4(), c.second ? 500 : std::stoi(Tool{}.mop4[e]));
            }
        });
    }
}

TEST(PlaceDataCommands, RestorePairsEdgesByPositionNotByNumber) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(kPlainTool);
        // The stub's edges in the other order: position counts.
        s.stub->Edges()[0]->SetEdgeNo(7);
        // Both setpoints differ from each other and from the XML's 60, so the result tells which
        // one was used. Each stub edge takes its own setpoint as it stands, without the factor
        // 100, even the one whose number 7 fits no edge in the XML.
        s.stub->Edges()[0]->SetTcMop11(111);
        s.stub->Edges()[1]->SetTcMop11(222);
        auto proxy = s.HandOverProxy();
        proxy->RaiseNewCommand(host::PROXY_RESTORE_LIFETIME);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(23));
        EXPECT_EQ(s.stub->Edges()[0]->TcMop2(), 111);
        EXPECT_EQ(s.stub->Edges()[1]->TcMop2(), 222);
    });
}

TEST(PlaceDataCommands, RestoreWithoutSetpointFailsAndKeepsWhatItChanged) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        std::string xml = kPlainTool;
        const std::string setpoint = "<TC_MOP11>60</TC_MOP11>";
        xml.erase(xml.rfind(setpoint), setpoint.size());  // the second edge's
        s.StoreTool(xml);
        auto proxy = s.HandOverProxy();
        // The edges are worked through in order and nothing is rolled back: the first edge is
        // already reset to 60 when the second fails for want of its setpoint. The state is written
        // after the edges and so keeps its old value.
        proxy->RaiseNewCommand(host::PROXY_RESTORE_LIFETIME);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(host::kCommandFailed));
        const auto errors = s.WorkerErrors();
        ASSERT_THAT(ErrorCodes(errors), ElementsAre(20));
        EXPECT_THAT(errors[0].text, HasSubstr("VeskPlaceDataWorker.pPlaceData_OnNewCommand: "));
        // A node that is not in the XML counts as a missing object, hence 91.
        EXPECT_THAT(errors[0].text, HasSubstr("(91)"));
        EXPECT_EQ(s.stored.selectSingleNode("DataElem/DataElem/TC_MOP/TC_MOP2").text(), "60") << "first edge done";
        EXPECT_EQ(StoredState(s), "2") << "the state comes last";
    });
}

// Writes back the edited tool as the host does and gives the proxy.
std::shared_ptr<sim::SimPlaceDataProxy> WriteBack(PlaceDataScene& s, const Tool& old, const Tool& edited) {
    s.StoreTool(ToolXml(old));
    auto proxy = s.HandOverProxy();
    // The document has the new values as text and the stored ones as OldValue, for the monitoring
    // values that differ. The stored XML above is built without any marks.
    proxy->toolData = xmldom::Document::parse(ToolXml(edited, &old)).documentElement();
    proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
    return proxy;
}

TEST(PlaceDataCommands, WriteDerivesTheStateFromTheNewMonitoringValues) {
    struct Case {
        const char* what;
        Tool old;
        Tool edited;
        int state;
    };
    // The new state starts from the stored one with 4 and 16 cleared. A remaining value of 0 sets
    // 4 and ends the search, so {"0", "4"} gives 2 + 4 = 6 although 4 is below the limit 5. A
    // value at or below its limit sets 16, so {"5", "40"} gives 2 + 16 = 18. With kind 0 nothing
    // is derived and the stored 18 stays. For the top bit, -32746 is -32768 + 22 and becomes
    // -32768 + 2.
    const Case cases[] = {
        {"first edge expired, the second below its limit is not looked at", {}, {.mop2 = {"0", "4"}}, 6},
        {"one edge at its limit, another above", {}, {.mop2 = {"5", "40"}}, 18},
        {"one edge above, the next below", {}, {.mop2 = {"40", "1"}}, 18},
        {"all above", {}, {.mop2 = {"50", "60"}}, 2},
        {"all above unlocks and unmarks", {.tp8 = 22}, {.tp8 = 22, .mop2 = {"50", "60"}}, 2},
        {"the host's own state does not count", {}, {.tp8 = 7, .mop2 = {"50", "60"}}, 2},
        {"second kind expired", {.tp9 = 2}, {.tp9 = 2, .mop4 = {"300", "0"}}, 6},
        {"second kind at its limit", {.tp9 = 2}, {.tp9 = 2, .mop4 = {"10", "400"}}, 18},
        {"both kinds: the first prewarned, the second above", {.tp9 = 3}, {.tp9 = 3, .mop2 = {"5", "40"}}, 18},
        {"no monitoring keeps the old state", {.tp8 = 18, .tp9 = 0}, {.tp8 = 7, .tp9 = 0, .mop2 = {"0", "0"}}, 18},
        {"top bit kept", {.tp8 = -32746}, {.tp8 = -32746, .mop2 = {"50", "60"}}, -32766},
    };
    for (const Case& c : cases) {
        InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
            auto proxy = WriteBack(s, c.old, c.edited);
            EXPECT_THAT(proxy->CommandResults(), ElementsAre(24)) << c.what;
            EXPECT_EQ(s.stub->TcTp8(), c.state) << c.what;
            EXPECT_EQ(StoredState(s), std::to_string(c.state)) << c.what;
            EXPECT_THAT(s.PlaceDataErrors(), IsEmpty()) << c.what;
        });
    }
}

TEST(PlaceDataCommands, WriteKeepsTheOldStateOfAToolWithoutEdges) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        // Kind 1 asks for monitoring, but there is no edge whose value could be judged. The stored
        // 18 then has to stay; clearing the bits first and finding nothing to set would give 2.
        const std::string tool =
            R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>18</TC_TP8><TC_TP9>1</TC_TP9></TC_TP></DataElem></ToolList>)";
        s.StoreTool(tool);
        auto proxy = s.HandOverProxy();
        // The same text is handed back, so there is no OldValue and nothing counts as edited.
        proxy->toolData = xmldom::Document::parse(tool).documentElement();
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(24));
        EXPECT_EQ(s.stub->TcTp8(), 18);
        EXPECT_EQ(StoredState(s), "18");
    });
}

TEST(PlaceDataCommands, WriteChangesOnlyTheEditedElementsOfTheStoredXml) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        // Two edits in different elements and edges: TC_MOP2 of the second edge goes from 40 to 41
        // and TC_MOP4 of the first from 300 to 301. All values stay above their limits, so the
        // state remains 2 and does not disturb the comparison of the whole text.
        const Tool numbers{.mop2 = {"30", "41"}, .mop4 = {"301", "400"}};
        auto proxy = WriteBack(s, Tool{}, numbers);
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(24));
        EXPECT_EQ(s.stored.xml(), ToolXml(numbers)) << "no OldValue is taken over, nothing else changes";
        // The stub follows the XML in its own units: 41 becomes 4100 for TcMop2, while 301 stays
        // 301 for TcMop4.
        EXPECT_EQ(s.stub->Edges()[1]->TcMop2(), 4100);
        EXPECT_EQ(s.stub->Edges()[0]->TcMop4(), 301);
    });
}

TEST(PlaceDataCommands, WriteBackTracesEachEditedElement) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        // Only TC_MOP2 of the second edge differs, so exactly one group of element lines is
        // expected.
        auto proxy = WriteBack(s, Tool{}, Tool{.mop2 = {"30", "41"}});
        const std::string prefix = "PlaceDataProxy.SetChangedPlaceData -> ";
        // The element name is split into its letters and its numeric tail, TC_MOP2 into TC_MOP and
        // 2, and the edge number is the Index of the DataElem around it. The full document is
        // traced under a module of its own.
        EXPECT_THAT(s.host.Trace().Lines(trace::kRPCPlaceDataWorker),
                    ElementsAre("VeskPlaceDataWorker.Init()",
                                "VeskPlaceDataWorker.pPlaceData_OnNewCommand NewCommand = PROXY_WRITE_DATA", prefix,
                                prefix + "WzElementTyp = TC_MOP", prefix + "WzElementPar = 2",
                                prefix + "WzElementData = 41", prefix + "EdgeNo = 2"));
        EXPECT_THAT(s.host.Trace().Lines(trace::kPlaceDataXmlDump),
                    ElementsAre(prefix + "XML -> " + proxy->toolData.xml()));
    });
}

TEST(PlaceDataCommands, WriteBackOfEditsTheStoredEdgesDoNotHave) {
    struct Case {
        const char* what;
        const char* from;  // a text of the handed-back tool and its replacement
        const char* to;
        int32_t result;
        // The expected error codes in the order they are reported; a failing edit is reported
        // twice, first with 3 and then with 23.
        std::vector<int32_t> errors;
    };
    // An edit finds its edge through the Index of the DataElem around it. If no stored edge has
    // that Index, the edit is skipped and the command still succeeds. The tool's own Index 1 is
    // also that of the first edge, so a marked TC_TP8 is taken for an edit of that edge and fails,
    // while under Index 8 a tool-level edit is skipped.
    const Case cases[] = {
        {"an edge index no stored edge has is skipped", R"(<DataElem Index="2">)", R"(<DataElem Index="9">)", 24, {}},
        {"a tool-level edit whose index an edge has",
         "<TC_TP8>2</TC_TP8>",
         R"(<TC_TP8 OldValue="0">2</TC_TP8>)",
         host::kCommandFailed,
         {3, 23}},
        {"a tool-level edit whose index no edge has",
         R"(<DataElem Index="1"><TC_TP>)",
         R"(<DataElem Index="8"><TC_TP><TC_TP5 OldValue="0">1</TC_TP5>)",
         24,
         {}},
        {"a name without numeric tail",
         "<TC_MOP1>5</TC_MOP1>",
         R"(<TC_MOP1>5</TC_MOP1><Note OldValue="">x</Note>)",
         host::kCommandFailed,
         {3, 23}},
        {"an edit outside every DataElem",
         "</ToolList>",
         R"(<Note1 OldValue="">x</Note1></ToolList>)",
         host::kCommandFailed,
         {3, 23}},
        {"an edge without numeric Index",
         R"(<DataElem Index="2">)",
         R"(<DataElem Index="x">)",
         host::kCommandFailed,
         {22}},
    };
    for (const Case& c : cases) {
        InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
            s.StoreTool(kPlainTool);
            const std::string before = s.stored.xml();
            auto proxy = s.HandOverProxy();
            const Tool old;
            // The regular edit from 40 to 41 is present in each case, next to the odd element that
            // the replacement brings in.
            std::string handedBack = ToolXml(Tool{.mop2 = {"30", "41"}}, &old);
            // Only the first occurrence is replaced. Should a case's text no longer occur in the
            // document, find returns npos and replace throws, so a stale case cannot pass
            // unnoticed.
            handedBack.replace(handedBack.find(c.from), std::string(c.from).size(), c.to);
            proxy->toolData = xmldom::Document::parse(handedBack).documentElement();
            proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
            EXPECT_EQ(proxy->CommandResult(), c.result) << c.what;
            EXPECT_EQ(ErrorCodes(s.WorkerErrors()), c.errors) << c.what;
            if (c.result == 24) {
                // OldValue belongs to the handed-back document only and must not get into the
                // stored XML.
                EXPECT_EQ(s.stored.selectNodes("//*[@OldValue]").length(), 0u) << c.what;
            }
        });
    }
}

TEST(PlaceDataCommands, OtherCodesAreNoCommands) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(kPlainTool);
        auto proxy = s.HandOverProxy();
        // Removes the lines from handing over the proxy, so that the check for an empty trace
        // covers the raised codes alone.
        s.host.Trace().Clear();
        // The results 21 to 24 are the command numbers plus 10, so the commands are 11 to 14. The
        // codes 10 and 15 lie directly beside that range, and 21 is a result number that must not
        // be taken for a command.
        for (int32_t code : {0, 10, 15, 21, 99}) proxy->RaiseNewCommand(code);
        EXPECT_THAT(proxy->CommandResults(), IsEmpty());
        EXPECT_THAT(s.host.Trace().Entries(), IsEmpty());
    });
}

TEST(PlaceDataCommands, EachFailingHostCallEndsTheCommandWith99AndAReport) {
    for (int32_t command :
         {host::PROXY_READ_DATA, host::PROXY_LOCK_TOOL, host::PROXY_RESTORE_LIFETIME, host::PROXY_WRITE_DATA}) {
        // Fails the n-th host call of the command, for each n until a run
        // gets through.
        for (int64_t n = 1;; ++n) {
            // Set from inside the scene, because a return there leaves only the lambda and not the
            // loop over n.
            bool done = false;
            InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
                // Kind 3 watches both values, so that restore and write go through the host calls
                // of both.
                s.StoreTool(ToolXml(Tool{.tp9 = 3}));
                auto proxy = s.HandOverProxy();
                const Tool old{.tp9 = 3};
                // The 3 is below the prewarning limit 5, so the write command also has a state to
                // change, on top of the two edited values.
                const Tool edited{.tp9 = 3, .mop2 = {"3", "41"}};
                proxy->toolData = xmldom::Document::parse(ToolXml(edited, &old)).documentElement();
                sim::Faults& faults = s.host.Faults();
                // Armed only after the tool is stored and the proxy handed over, so the fault is
                // meant for the calls of the command and not for the preparation.
                faults.Throw(sim::Faults::kAnyCall, Error(440, "Automatisierungsfehler"), sim::FaultWhen::OnCall(n));
                proxy->RaiseNewCommand(command);
                // Disarmed before the checks, so that host calls made from here on cannot throw.
                // The list of injected faults outlasts this and is read next.
                faults.ClearAll();
                // No fault was injected, so the command makes fewer than n host calls and each of
                // them has had its turn. This run has to succeed, and it ends the walk.
                if (faults.Injected().empty()) {
                    EXPECT_EQ(proxy->CommandResult(), command + 10) << command;
                    done = true;
                    return;
                }
                const std::string failed = faults.Injected().back();
                EXPECT_EQ(proxy->CommandResult(), host::kCommandFailed) << command << " " << failed;
                // Unlike a place without stored XML, a failing host call has to leave a report as
                // well as the failure code.
                EXPECT_FALSE(s.PlaceDataErrors().empty()) << command << " " << failed;
            });
            if (done) break;
        }
    }
}

TEST(PlaceDataCommands, AfterFreeTheWorkerHasNoContainerToAsk) {
    InFreshScene<PlaceDataScene>([](PlaceDataScene& s) {
        s.StoreTool(kPlainTool);
        auto proxy = s.HandOverProxy();
        // The proxy knows its handler only by a general type; the cast gives access to the
        // worker's own Free and pRPCContainer.
        auto worker = std::dynamic_pointer_cast<RPCPlaceDataWorker>(proxy->Handler());
        ASSERT_TRUE(worker);
        // Free cuts the worker's link to the container object but does not take the worker off the
        // proxy, so commands still reach it.
        worker->Free();
        EXPECT_FALSE(worker->pRPCContainer());
        EXPECT_THAT(
            s.host.Trace().Lines(trace::kRPCPlaceDataWorker),
            ElementsAre("VeskPlaceDataWorker.Init()", "VeskPlaceDataWorker.Free()", "VeskPlaceDataWorker: free"));
        proxy->RaiseNewCommand(host::PROXY_READ_DATA);
        // Without its container the worker cannot look up the place, yet the command is still
        // answered with the failure code, and the failure is reported under code 20.
        EXPECT_THAT(proxy->CommandResults(), ElementsAre(host::kCommandFailed));
        EXPECT_THAT(ErrorCodes(s.WorkerErrors()), ElementsAre(20));
    });
}

}  // namespace
}  // namespace kestwick::test
