// One report of a tool to the host computer, kept by its container from the
// start to the report's Notify, so that a report waiting on a busy host
// computer always runs to its own end. It also tells the container which of
// its running reports ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <kestwick/base/Event.h>
#include "hostlink/WzToFLR.h"

namespace kestwick {

class ReportRun : public std::enable_shared_from_this<ReportRun> {
    struct Token {};

public:
    using EndHandler = std::function<void(ReportRun&, int32_t&)>;

    // A new report, listened to: its Notify calls onEnd with this run. onEnd
    // must not hold the container strongly (the container holds the run).
    static std::shared_ptr<ReportRun> Create(EndHandler onEnd) {
        auto run = std::make_shared<ReportRun>(Token{}, std::move(onEnd));
        run->notifyConnection_ = run->report_->Notify.Connect(run, &ReportRun::Report_Notify);
        return run;
    }
    ReportRun(Token, EndHandler onEnd) : report_(WzToFLR::Create()), onEnd_(std::move(onEnd)) {}

    WzToFLR& Report() const { return *report_; }

    // Frees the report and ends the connection; a failing Free is skipped.
    void Free() noexcept {
        notifyConnection_.Disconnect();
        try {
            report_->Free();
        } catch (...) {
            // The report is released with its run all the same.
        }
    }

private:
    void Report_Notify(int32_t& ERROR) { onEnd_(*this, ERROR); }

    std::shared_ptr<WzToFLR> report_;
    EndHandler onEnd_;
    Connection notifyConnection_;
};

}  // namespace kestwick
