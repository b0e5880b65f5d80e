#include "sim/host/SimHostTimer.h"

#include <utility>

#include <kestwick/base/Error.h>

namespace kestwick::sim {

std::shared_ptr<SimHostTimer> SimHostTimer::Create(std::shared_ptr<EventLoop> loop, std::shared_ptr<Faults> faults) {
    auto timer = std::make_shared<SimHostTimer>(Token{}, std::move(loop), std::move(faults));
    timer->loop_->Add(timer);
    return timer;
}

SimHostTimer::SimHostTimer(Token, std::shared_ptr<EventLoop> loop, std::shared_ptr<Faults> faults)
    : loop_(std::move(loop)), faults_(std::move(faults)) {}

void SimHostTimer::SetInterval(int32_t milliseconds) {
    faults_->Check("Timer.Interval.put");
    if (milliseconds < 0) ThrowError(err::kInvalidArgument);
    interval_ = milliseconds;
    Restart();
}

void SimHostTimer::SetEnabled(bool value) {
    faults_->Check("Timer.Enabled.put");
    // Switching on a running timer does not restart its count.
    if (value == enabled_) return;
    enabled_ = value;
    Restart();
}

void SimHostTimer::Close() {
    faults_->Check("Timer.Close");
    closed_ = true;
    enabled_ = false;
    due_.reset();
}

void SimHostTimer::Restart() {
    if (enabled_ && !closed_ && interval_ > 0) {
        due_ = loop_->Now() + interval_;
    } else {
        due_.reset();
    }
}

void SimHostTimer::Fire(int64_t due) {
    // On the real clock the loop may be late; keep to the multiples of the interval.
    const int64_t late = loop_->Now() - due;
    due_ = due + interval_ * (1 + late / interval_);
    OnTimer.Raise();
}

}  // namespace kestwick::sim
