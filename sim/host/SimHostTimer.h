// A host timer of the stand-in host, bound to an EventLoop: raises OnTimer
// every Interval milliseconds while Enabled, counted from when it was
// enabled or its Interval last set, and never after Close. A new timer is
// disabled with Interval 0; an Interval of 0 never fires. Its handlers may
// change its Interval or Enabled, or close it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <kestwick/host/HostTimer.h>
#include "sim/host/EventLoop.h"
#include "sim/host/Faults.h"

namespace kestwick::sim {

class SimHostTimer : public host::HostTimer {
    struct Token {};

public:
    static std::shared_ptr<SimHostTimer> Create(std::shared_ptr<EventLoop> loop, std::shared_ptr<Faults> faults);
    SimHostTimer(Token, std::shared_ptr<EventLoop> loop, std::shared_ptr<Faults> faults);

    std::string Name() const override { return faults_->Read("Timer.Name", name_); }
    void SetName(const std::string& value) override { faults_->Write("Timer.Name.put", name_, value); }
    int32_t Interval() const override { return faults_->Read("Timer.Interval", interval_); }
    // A negative interval throws Error 5.
    void SetInterval(int32_t milliseconds) override;
    bool Enabled() const override { return faults_->Read("Timer.Enabled", enabled_); }
    void SetEnabled(bool value) override;
    void Close() override;

    // What the test inspects; none of these is a host call.
    const std::string& TimerName() const { return name_; }
    int32_t TimerInterval() const { return interval_; }
    bool IsEnabled() const { return enabled_; }
    bool Closed() const { return closed_; }
    // Loop time of the next event; nothing while the timer will not fire.
    std::optional<int64_t> NextDue() const { return due_; }

private:
    friend class EventLoop;
    // Called by the loop at the due time: schedules the next event, then raises.
    void Fire(int64_t due);
    // Starts counting afresh from now, or stops, as the settings say.
    void Restart();

    std::shared_ptr<EventLoop> loop_;
    std::shared_ptr<Faults> faults_;
    std::string name_;
    int32_t interval_ = 0;
    bool enabled_ = false;
    bool closed_ = false;
    std::optional<int64_t> due_;
};

}  // namespace kestwick::sim
