// How the work of the mapping and of the place-data commands grows with the
// tool: counted as host calls and nodes visited, for n against 10n. Linear
// work grows at most tenfold; the searches these tests stand against grew a
// hundredfold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "placedata/XML2PATS.h"
#include "sim/host/SimPlaceAndToolStub.h"
#include "tests/support/PlaceDataScene.h"
#include "xmldom/NodeView.h"

namespace kestwick::test {
namespace {

constexpr int kEdges = 40;

// A stub that counts the host's work for the mapping: each call, and each
// edge a search by number looks at (it looks at every edge, as the
// stand-in's does).
class CountingStub : public sim::SimPlaceAndToolStub {
public:
    int16_t EdgeCount() const override { return Counted(SimPlaceAndToolStub::EdgeCount()); }
    std::shared_ptr<host::PlaceToolEdge> EdgeAt(int16_t position) const override {
        return Counted(SimPlaceAndToolStub::EdgeAt(position));
    }
    std::shared_ptr<host::PlaceToolEdge> EdgeByNo(int16_t edgeNo) const override {
        work += static_cast<std::uint64_t>(SimPlaceAndToolStub::EdgeCount());
        return Counted(SimPlaceAndToolStub::EdgeByNo(edgeNo));
    }
    void AddEdge(int16_t edgeNo) override {
        ++work;
        SimPlaceAndToolStub::AddEdge(edgeNo);
    }

    mutable std::uint64_t work = 0;

private:
    template <class T>
    T Counted(T result) const {
        ++work;
        return result;
    }
};

// A tool of that many edges; of each edge's monitoring values, TC_MOP2
// carries an old value when edited.
std::string ToolXml(int edges, bool edited = false) {
    std::string xml = R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1>)"
                      R"(<TC_TP2>DRILL_8</TC_TP2><TC_TP8>2</TC_TP8><TC_TP9>1</TC_TP9></TC_TP>)";
    for (int e = 1; e <= edges; ++e) {
        xml += R"(<DataElem Index=")" + std::to_string(e) + R"("><TC_DP><TC_DP1>120</TC_DP1></TC_DP><TC_MOP>)";
        xml += edited ? R"(<TC_MOP2 OldValue="30">20</TC_MOP2>)" : "<TC_MOP2>30</TC_MOP2>";
        xml += "<TC_MOP1>5</TC_MOP1><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem>";
    }
    return xml + "</DataElem></ToolList>";
}

// The host's work for mapping a tool of that many edges onto a fresh stub,
// then onto the same stub again.
std::pair<std::uint64_t, std::uint64_t> MappingWork(int edges) {
    std::pair<std::uint64_t, std::uint64_t> work;
    InFreshScene<PlaceDataScene>([&](PlaceDataScene&) {
        const xmldom::Document doc = xmldom::Document::parse(ToolXml(edges));
        const auto stub = std::make_shared<CountingStub>();
        EXPECT_EQ(XML2PATS(stub, doc.documentElement()), 0);
        work.first = stub->work;
        stub->work = 0;
        EXPECT_EQ(XML2PATS(stub, doc.documentElement()), 0);
        work.second = stub->work;
    });
    return work;
}

TEST(Growth, TheHostWorkOfTheMappingGrowsLinearlyWithItsEdges) {
    const auto few = MappingWork(kEdges);
    const auto many = MappingWork(10 * kEdges);
    EXPECT_LE(many.first, 10 * few.first) << "edges added";
    EXPECT_LE(many.second, 10 * few.second) << "edges found";
}

// Nodes visited by a write-back on a stored tool and the document handed
// back.
std::uint64_t WriteBackWork(const std::string& stored, const std::string& handedBack) {
    std::uint64_t work = 0;
    InFreshScene<PlaceDataScene>([&](PlaceDataScene& s) {
        s.StoreTool(stored);
        // Traced, each edited value's text is written out: the lines alone
        // would grow with the square of nested values.
        s.host.Trace().SetAllOn(false);
        auto proxy = s.HandOverProxy();
        proxy->toolData = xmldom::Document::parse(handedBack).documentElement();
        const std::uint64_t before = xmldom::NodesVisited();
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        work = xmldom::NodesVisited() - before;
        EXPECT_EQ(proxy->CommandResults().back(), 24);
    });
    return work;
}

TEST(Growth, TheWriteBackGrowsLinearlyWithItsEditedEdges) {
    const auto work = [](int edges) { return WriteBackWork(ToolXml(edges), ToolXml(edges, true)); };
    EXPECT_LE(work(10 * kEdges), 10 * work(kEdges));
}

// Edited values nested in each other, in an edge the stored tool lacks:
// the write-back passes them over, and reading each one's text (which holds
// all below it) would cost the square of their number.
std::string NestedEdits(int levels) {
    std::string xml = R"(<ToolList><DataElem Index="1"><TC_TP><TC_TP8>2</TC_TP8></TC_TP><DataElem Index="7">)"
                      R"(<TC_MOP><TC_MOP2>30</TC_MOP2></TC_MOP>)";
    std::string close;
    for (int level = 0; level < levels; ++level) {
        xml += R"(<TC_MOP><TC_MOP2 OldValue="1">)" + std::to_string(level);
        close += "</TC_MOP2></TC_MOP>";
    }
    return xml + close + "</DataElem></DataElem></ToolList>";
}

TEST(Growth, TheWriteBackReadsNoNestedTextOverAndOver) {
    const auto work = [](int levels) { return WriteBackWork(ToolXml(1), NestedEdits(levels)); };
    EXPECT_LE(work(10 * kEdges), 10 * work(kEdges));
}

}  // namespace
}  // namespace kestwick::test
