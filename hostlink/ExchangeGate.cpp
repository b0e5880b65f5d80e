#include "hostlink/ExchangeGate.h"

#include <algorithm>

namespace kestwick {

ExchangeGate& ExchangeGate::ForRequests() {
    static ExchangeGate gate;
    return gate;
}

ExchangeGate& ExchangeGate::ForReports() {
    static ExchangeGate gate;
    return gate;
}

void ExchangeGate::Queue(Holder holder) {
    const std::lock_guard lock(mutex_);
    if (owner_ != holder && std::ranges::find(waiting_, holder) == waiting_.end()) waiting_.push_back(holder);
}

bool ExchangeGate::TryTake(Holder holder) {
    const std::lock_guard lock(mutex_);
    if (owner_ == holder) return true;
    const auto queued = std::ranges::find(waiting_, holder);
    if (owner_ == nullptr && (waiting_.empty() || queued == waiting_.begin())) {
        if (queued != waiting_.end()) waiting_.pop_front();
        owner_ = holder;
        return true;
    }
    if (queued == waiting_.end()) waiting_.push_back(holder);
    return false;
}

bool ExchangeGate::Holds(Holder holder) {
    const std::lock_guard lock(mutex_);
    return owner_ == holder;
}

void ExchangeGate::Leave(Holder holder) noexcept {
    const std::lock_guard lock(mutex_);
    if (owner_ == holder) {
        owner_ = nullptr;
    } else if (const auto queued = std::ranges::find(waiting_, holder); queued != waiting_.end()) {
        waiting_.erase(queued);
    }
}

}  // namespace kestwick
