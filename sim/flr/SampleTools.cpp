/*
 * Holds three sample tool-data files as text in the program and writes them into a host computer's
 * tool store on request. The table pairs each text with the tool identifier and duplo number it is
 * stored under.
 */
#include "sim/flr/SampleTools.h"

#include <array>
#include <string>

#include "sim/flr/HostComputer.h"

namespace kestwick::sim {

namespace {

constexpr std::string_view kDrill = R"(%_N_DRILL_8_TOA
CHANDATA(1)
;Spiralbohrer 8 mm
$TC_TP1[1]=1
$TC_TP2[1]="DRILL_8"
$TC_TP3[1]=1
$TC_TP4[1]=1
$TC_TP5[1]=1
$TC_TP6[1]=1
$TC_TP7[1]=9
$TC_TP8[1]='B00000010'
$TC_TP9[1]=1
$TC_DP1[1,1]=200
$TC_DP2[1,1]=2
$TC_DP3[1,1]=120.5
$TC_DP6[1,1]=4
$TC_MOP1[1,1]=5
$TC_MOP2[1,1]=15.5
$TC_MOP11[1,1]=60
M30
)";

constexpr std::string_view kMill = R"(%_N_MILL_20_TOA
CHANDATA(1)
;Schaftfraeser 20 mm, zwei Schneiden
$TC_TP1[1]=1
$TC_TP2[1]="MILL_20"
$TC_TP3[1]=2
$TC_TP4[1]=2
$TC_TP5[1]=1
$TC_TP6[1]=1
$TC_TP7[1]=9
$TC_TP8[1]=2
$TC_TP9[1]=2
$TC_DP1[1,1]=120
$TC_DP3[1,1]=95.25
$TC_DP6[1,1]=10
$TC_MOP3[1,1]=50
$TC_MOP4[1,1]=420
$TC_MOP13[1,1]=800
$TC_DP1[1,2]=120
$TC_DP3[1,2]=95.25
$TC_DP6[1,2]=10
$TC_MOP3[1,2]=50
$TC_MOP4[1,2]=610
$TC_MOP13[1,2]=800
M30
)";

constexpr std::string_view kTap = R"(%_N_TAP_M6_TOA
CHANDATA(1)
;Gewindebohrer M6, Schwesterwerkzeug 2
$TC_TP1[1]=2
$TC_TP2[1]="TAP_M6"
$TC_TP3[1]=1
$TC_TP4[1]=1
$TC_TP5[1]=1
$TC_TP6[1]=1
$TC_TP7[1]=9
$TC_TP8[1]=2
$TC_TP9[1]=0
$TC_DP1[1,1]=240
$TC_DP3[1,1]=80
$TC_DP6[1,1]=3
$TC_MOP2[1,1]=8
$TC_MOP4[1,1]=200
M30
)";

// Identifier and number repeat $TC_TP2 and $TC_TP1 of the text, as "TAP_M6" and 2 do for the tap;
// change them together.
constexpr std::array kSamples = {
    SampleTool{"DRILL_8", 1, kDrill},
    SampleTool{"MILL_20", 1, kMill},
    SampleTool{"TAP_M6", 2, kTap},
};

}  // namespace

std::span<const SampleTool> SampleTools() { return kSamples; }

// Replaces files already stored under the same names, such as DRILL_8_1.wzd.
void StoreSampleTools(const HostComputer& computer) {
    for (const SampleTool& tool : kSamples) {
        computer.StoreTool(std::string(tool.toolId), tool.duploNo, std::string(tool.file));
    }
}

}  // namespace kestwick::sim
