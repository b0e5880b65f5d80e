// A request of one tool's data from the host computer: pokes "T_DATA_H"
// with the tool, waits until the host computer has written the tool's file,
// asks "R_DATA_M" for its path, converts the file into a tool-data document
// and hands it over with Notify.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Event.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/InstanceCounters.h"
#include "hostlink/Exchange.h"

namespace kestwick {

class WzFromFLR : public Exchange {
    struct Token {};

public:
    // Throws Error 6 when the thread's instance counter would overflow.
    static std::shared_ptr<WzFromFLR> Create();
    explicit WzFromFLR(Token);

    // ERROR 0 with the filled document, or 101, 102, 103 with a new, empty
    // document.
    Event<int32_t&, xmldom::Document&> Notify;

    using Exchange::Free;
    using Exchange::Init;

    // Starts the request; 0 once it runs, otherwise the report number.
    // The outcome comes only through Notify.
    [[nodiscard]] int32_t WzDataRequest(const std::string& ToolId, int16_t DuploNo);

private:
    std::string DataValue() const override;
    bool Complete() override;
    void DropToolData() override;
    void RaiseNotify(int32_t error) override;

    InstanceCount<Counted::WzFromFLR> instanceCount_;
    std::string ToolId;
    int16_t DuploNo = 0;
    xmldom::Document document_;
};

}  // namespace kestwick
