// A request and a report from end to end against the in-process host
// computer: what is poked, what arrives, what is stored, and every trace
// line on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/hostlink/LinkScene.h"
#include "tests/support/ToolDataFiles.h"

namespace kestwick::test {
namespace {

// The call passes just an identifier and a number; the document arrives with Notify as a string.
// WzDataRequest returning 0 only means that the exchange has started.
TEST(Roads, RequestFetchesTheToolsDocument) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        auto request = scene.NewRequest();
        EXPECT_EQ(request->WzDataRequest("DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());

        ASSERT_EQ(scene.listener->calls.size(), 1u);
        const Notified& notified = scene.listener->calls[0];
        EXPECT_EQ(notified.error, 0);
        // Poke at once (the host computer is idle), busy for one poll, done at the second.
        EXPECT_EQ(notified.at, 1000);
        const xmldom::Document doc = xmldom::Document::parse(notified.xml);
        EXPECT_EQ(doc.selectSingleNode("//TC_TP/TC_TP2").text(), "DRILL_8");
        // The cutting data sits in a DataElem nested in the tool's own, hence the doubled step in
        // the path.
        EXPECT_EQ(doc.selectSingleNode("//DataElem/DataElem/TC_DP/TC_DP3").text(), "120.5");
        // Fields are parted by "|"; identifier and number share the third one, joined by a comma.
        // One entry shows that the polling did not repeat the poke.
        EXPECT_EQ(scene.Poked("T_DATA_H"), std::vector<std::string>{"-|26|DRILL_8,1"});

        // Freed before the trace is read, so that the line written by Free is part of the
        // comparison.
        request->Free();
        // The whole trace is compared, order included. Run 1 pokes at once; the first poll in
        // state 2 finds the host computer busy, the second finds it done, and SyncRequest fetches
        // the data only then.
        EXPECT_EQ(scene.Trace().Lines(trace::kWzFromFLR), (std::vector<std::string>{
                                                              "WzFromFLR.Init()",
                                                              "WzFromFLR.WzDataRequest()",
                                                              "WzFromFLR.SSW_T_DATA_H(): activHandling -> 1",
                                                              "WzFromFLR.SyncPoke()",
                                                              "WzFromFLR.tmrSSW_T_DATA_H_OnTimer():",
                                                              "WzFromFLR.SSW_T_DATA_H(): activHandling -> 2",
                                                              "WzFromFLR.tmrSSW_T_DATA_H_OnTimer():",
                                                              "WzFromFLR.SSW_T_DATA_H(): activHandling -> 2",
                                                              "WzFromFLR.SyncRequest()",
                                                              "WzFromFLR.Free()",
                                                          }));
        EXPECT_TRUE(scene.Trace().Errors().empty());
        // Freed: no timer of the exchange is left on the loop.
        EXPECT_TRUE(scene.Loop().Timers().empty());
    });
}

// The outer DataElem holds the tool and its place, the inner one a cutting edge. Mag 1 and Place 3
// come back in the exported file as the indices of $TC_MPP6[1,3].
constexpr const char* kReportedTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1" Mag="1" Place="3"><TC_TP><TC_TP1>1</TC_TP1>)"
    R"(<TC_TP2>DRILL_8</TC_TP2><TC_TP8>2</TC_TP8></TC_TP><DataElem Index="1"><TC_DP><TC_DP1>200</TC_DP1></TC_DP>)"
    R"(<TC_MOP><TC_MOP2>15</TC_MOP2></TC_MOP></DataElem></DataElem></ToolList>)";

// The tool data does not travel in the poke: the report writes a file to the exchange folder and
// pokes its path, and the host computer takes the data from there.
TEST(Roads, ReportStoresTheToolOnTheHostComputer) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        const xmldom::Document doc = xmldom::Document::parse(kReportedTool);
        auto report = scene.NewReport();
        // Hands over the DataElem itself and not the ToolList around it.
        EXPECT_EQ(report->WzDataPoke(doc.selectSingleNode("//DataElem"), 27, "DRILL_8", 1), 0);
        ASSERT_TRUE(scene.RunUntilNotified());

        ASSERT_EQ(scene.listener->calls.size(), 1u);
        EXPECT_EQ(scene.listener->calls[0].error, 0);
        EXPECT_EQ(scene.listener->calls[0].at, 1000);
        const std::string prefix = "-|27|DRILL_8,1|" + scene.computer->Options().exchangeFolder + "/Tool";
        ASSERT_EQ(scene.Poked("R_DATA_H").size(), 1u);
        const std::string poked = scene.Poked("R_DATA_H")[0];
        // The file name changes from run to run, so only its shape is checked: 3 free characters
        // and the 4 of ".wzd" make the 7 after "/Tool".
        EXPECT_TRUE(poked.starts_with(prefix) && poked.ends_with(".wzd") && poked.size() == prefix.size() + 7) << poked;
        // The path is the last field, so it starts right after the last "|".
        const std::string exported = poked.substr(poked.rfind('|') + 1);
        // Lines end in CRLF, text values are quoted and numbers are not. Tool values carry one
        // index, those of the edge a second one for the edge.
        const std::string expectedFile =
            "CHANDATA(1)\r\n$TC_TP1[1]=1\r\n$TC_TP2[1]=\"DRILL_8\"\r\n$TC_TP8[1]=2\r\n"
            "$TC_DP1[1,1]=200\r\n$TC_MOP2[1,1]=15\r\n$TC_MPP6[1,3]=1\r\n";
        EXPECT_EQ(ReadBytes(exported), expectedFile);
        // The host computer must hold the same bytes, filed under the identifier and number given
        // in the call.
        EXPECT_EQ(ReadBytes(scene.computer->ToolFile("DRILL_8", 1)), expectedFile);

        report->Free();
        // Unlike the request, the report has its SyncRequest at the front, where Init reads the
        // exchange folder. Nothing is fetched at the end, so the last poll is followed directly by
        // Free.
        EXPECT_EQ(scene.Trace().Lines(trace::kWzToFLR), (std::vector<std::string>{
                                                            "WzToFLR.Init():",
                                                            "WzToFLR.SyncRequest():",
                                                            "WzToFLR.WzDataPoke():",
                                                            "WzToFLR.SSW_R_DATA_H(): activHandling -> 1",
                                                            "WzToFLR.SyncPoke():",
                                                            "WzToFLR.tmrSSW_R_DATA_H_OnTimer():",
                                                            "WzToFLR.SSW_R_DATA_H(): activHandling -> 2",
                                                            "WzToFLR.tmrSSW_R_DATA_H_OnTimer():",
                                                            "WzToFLR.SSW_R_DATA_H(): activHandling -> 2",
                                                            "WzToFLR.Free():",
                                                        }));
        EXPECT_TRUE(scene.Trace().Errors().empty());
    });
}

// Sends the tool through both conversions, XML to the exported file and back to XML, to show that
// what a report stores is what a request can read.
TEST(Roads, ReportedToolCanBeFetchedAgain) {
    InFreshScene<LinkScene>([](LinkScene& scene) {
        const xmldom::Document doc = xmldom::Document::parse(kReportedTool);
        auto report = scene.NewReport();
        // The tool data may come as the document itself.
        ASSERT_EQ(report->WzDataPoke(doc, 21, "NEW_TOOL", 3), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        report->Free();

        // Drops the report's Notify, so that index 0 below is the request's.
        scene.listener->calls.clear();
        auto request = scene.NewRequest();
        ASSERT_EQ(request->WzDataRequest("NEW_TOOL", 3), 0);
        ASSERT_TRUE(scene.RunUntilNotified());
        ASSERT_EQ(scene.listener->calls[0].error, 0);
        const xmldom::Document fetched = xmldom::Document::parse(scene.listener->calls[0].xml);
        // The edge's value from the reported document, so the nested element has survived the way
        // there and back.
        EXPECT_EQ(fetched.selectSingleNode("//TC_MOP/TC_MOP2").text(), "15");
    });
}

}  // namespace
}  // namespace kestwick::test
