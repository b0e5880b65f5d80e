#include "hostlink/WzToFLR.h"

#include "common/Trace.h"
#include "common/TraceModules.h"
#include "tooldata/ModXML2ASCII.h"

namespace kestwick {

namespace {

constexpr ExchangeNames kNames{
    .className = "WzToFLR",
    .module = trace::kWzToFLR,
    .entryEnd = ":",
    .startOperation = "WzDataPoke",
    .stateItem = "GetRDHState",
    .dataItem = "R_DATA_H",
    .machine = "SSW_R_DATA_H",
    .pollingTimer = "tmrSSW_R_DATA_H",
    .gate = &ExchangeGate::ForReports,
};

}  // namespace

std::shared_ptr<WzToFLR> WzToFLR::Create() { return std::make_shared<WzToFLR>(Token{}); }

WzToFLR::WzToFLR(Token) : Exchange(kNames) {}

// A failure here makes Init return before it creates the timers, so RequireInitialised refuses a
// later WzDataPoke.
int32_t WzToFLR::InitDataItems() {
    if (SyncRequest("GetPutTmpDir", TmpDir) != 0) {
        return ReportFailure(11, "Init", "GetPutTmpDir lesen fehlgeschlagen");
    }
    return 0;
}

int32_t WzToFLR::WzDataPoke(const xmldom::Node& toolElement, int16_t aFunctionNo, const std::string& aToolId,
                            int16_t aDuploNo) {
    try {
        TraceEntry(kNames.startOperation);
        // The host may hand its tool data as the document itself; the
        // export takes an element of it.
        toolElement_ = toolElement.type() == xmldom::NodeType::Document ? toolElement.ownerDocument().documentElement()
                                                                        : toolElement.asElement();
        RequireToolIdField(aToolId);
        FunctionNo = aFunctionNo;
        ToolId = aToolId;
        DuploNo = aDuploNo;
        // Refused before anything is exported when Init did not complete.
        RequireInitialised();
        if (XML2ASCII(TmpDir, toolElement_, ExportFileName, exportName_) != 0) {
            return ReportFailure(21, kNames.startOperation, "XML Wz-Daten in ASCII wandeln fehlgeschlagen");
        }
        Start();
        return 0;
    } catch (...) {
        return ReportCurrentFailure(kNames.module, 20, "WzToFLR.WzDataPoke: ");
    }
}

// FunctionNo 3, ToolId "T7", DuploNo 1 and ExportFileName "a.txt" give "-|3|T7,1|a.txt".
std::string WzToFLR::DataValue() const {
    return "-|" + std::to_string(FunctionNo) + "|" + ToolId + "," + std::to_string(DuploNo) + "|" + ExportFileName;
}

bool WzToFLR::Complete() {
    // The host computer has taken the file: its name may be taken again.
    exportName_.Release();
    NotifySuccess();
    return true;
}

// The report ends (or is freed) with its tool data: the file's name may be
// taken again.
void WzToFLR::DropToolData() {
    toolElement_ = xmldom::Element();
    exportName_.Release();
}

// Listeners get a reference to a local, so what they write there changes no member.
void WzToFLR::RaiseNotify(int32_t error) {
    int32_t code = error;
    Notify.Raise(code);
}

}  // namespace kestwick
