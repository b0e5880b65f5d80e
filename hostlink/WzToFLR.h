// A report of one tool's data to the host computer: exports the tool's
// element as an ASCII tool-data file into the exchange folder the host
// computer names ("GetPutTmpDir"), pokes "R_DATA_H" with the file, waits
// until the host computer has taken it and tells the outcome with Notify.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Event.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/InstanceCounters.h"
#include "hostlink/Exchange.h"
#include "tooldata/ExportName.h"

namespace kestwick {

class WzToFLR : public Exchange {
    struct Token {};

public:
    // Throws Error 6 when the thread's instance counter would overflow.
    static std::shared_ptr<WzToFLR> Create();
    explicit WzToFLR(Token);

    // ERROR 0 when the host computer has taken the file, else 101, 102, 103.
    Event<int32_t&> Notify;

    using Exchange::Free;
    using Exchange::Init;

    // Exports the tool and starts the report; 0 once it runs, otherwise the
    // report number (then nothing was started and no Notify follows).
    [[nodiscard]] int32_t WzDataPoke(const xmldom::Node& toolElement, int16_t FunctionNo, const std::string& ToolId,
                                     int16_t DuploNo);

    // The tool the report carries, for the listener's failure report.
    const std::string& ReportedToolId() const { return ToolId; }
    int16_t ReportedDuploNo() const { return DuploNo; }

private:
    [[nodiscard]] int32_t InitDataItems() override;
    std::string DataValue() const override;
    bool Complete() override;
    void DropToolData() override;
    void RaiseNotify(int32_t error) override;

    InstanceCount<Counted::WzToFLR> instanceCount_;
    std::string TmpDir;
    int16_t FunctionNo = 0;
    std::string ToolId;
    int16_t DuploNo = 0;
    xmldom::Element toolElement_;
    std::string ExportFileName;
    // Held for this process from the export to the report's end.
    ExportName exportName_;
};

}  // namespace kestwick
