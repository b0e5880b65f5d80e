#include "hostlink/WzFromFLR.h"

#include <string_view>
#include <vector>

#include <kestwick/base/Error.h>
#include "base/Text.h"
#include "common/Trace.h"
#include "common/TraceModules.h"
#include "tooldata/modAsciiToXml.h"

namespace kestwick {

namespace {

constexpr ExchangeNames kNames{
    .className = "WzFromFLR",
    .module = trace::kWzFromFLR,
    .entryEnd = "",
    .startOperation = "WzDataRequest",
    .stateItem = "GetState",
    .dataItem = "T_DATA_H",
    .machine = "SSW_T_DATA_H",
    .pollingTimer = "tmrSSW_T_DATA_H",
    .gate = &ExchangeGate::ForRequests,
};

// The fourth "|" field of the reply to "R_DATA_M": the path of the tool's
// file. Fewer fields fail with Error 9. The other fields stay unread: a
// host computer need not repeat the tool.
std::string PathField(std::string_view reply) {
    std::size_t begin = 0;
    for (int field = 1; field < 4; ++field) {
        const std::size_t bar = reply.find('|', begin);
        if (bar == std::string_view::npos) ThrowError(err::kInvalidPosition);
        begin = bar + 1;
    }
    return std::string(reply.substr(begin, reply.find('|', begin) - begin));
}

}  // namespace

std::shared_ptr<WzFromFLR> WzFromFLR::Create() { return std::make_shared<WzFromFLR>(Token{}); }

WzFromFLR::WzFromFLR(Token) : Exchange(kNames) {}

int32_t WzFromFLR::WzDataRequest(const std::string& aToolId, int16_t aDuploNo) {
    try {
        TraceEntry(kNames.startOperation);
        // Refused before anything is poked.
        RequireToolIdField(aToolId);
        ToolId = aToolId;
        DuploNo = aDuploNo;
        Start();
        return 0;
    } catch (...) {
        return ReportCurrentFailure(kNames.module, 20, "WzFromFLR.WzDataRequest: ");
    }
}

std::string WzFromFLR::DataValue() const { return "-|26|" + ToolId + "," + std::to_string(DuploNo); }

bool WzFromFLR::Complete() {
    std::string reply;
    const bool replied = SyncRequest("R_DATA_M", reply) == 0 && !text::EqualsIgnoringCase(reply, "R_DATA_M");
    if (Freed()) return true;  // freed inside the request: nothing to hand over
    const std::string path = replied ? PathField(reply) : std::string();
    // Only an absolute path names the file the host computer wrote; any
    // other would be taken relative to the host's working folder.
    if (!path.starts_with('/') || text::HoldsControl(path)) {
        // The machine goes on to its failed state; the report is the trace line.
        (void)ReportFailure(62, kNames.machine, "R_DATA_H lesen fehlgeschlagen");
        activHandling = kFailed;
        return false;
    }
    // Each conversion fills a document of its own, so that a repeated
    // completion never converts into a document already filled.
    document_ = xmldom::Document::create();
    if (AsciiToXml(path, document_)) {
        NotifySuccess();
        return true;
    }
    // The machine goes on to its failed state; the report is the trace line.
    (void)ReportFailure(63, kNames.machine, "WZ-Daten Datei auswerten fehlgeschlagen");
    activHandling = kFailed;
    return false;
}

void WzFromFLR::DropToolData() { document_ = xmldom::Document(); }

void WzFromFLR::RaiseNotify(int32_t error) {
    // On failure the listener gets a new, empty document, never a partly
    // filled one. Local handles keep the document alive when the listener
    // frees this object.
    xmldom::Document data = error == 0 && document_ ? document_ : xmldom::Document::create();
    int32_t code = error;
    Notify.Raise(code, data);
}

}  // namespace kestwick
