/*
 * Counts the named calls of the sim objects and decides which of them fail. Check finds the call's
 * point and counts the call against the fault armed for its name and the one armed for any call;
 * Fire then records the name, tells the listener, and throws or gives the code. Reactions are kept
 * apart from the points: Reacted counts a call only while a reaction is armed for its name. A name
 * must be declared before a fault is armed for it or Check is asked about it.
 */
#include "sim/host/Faults.h"

#include <algorithm>
#include <stdexcept>

namespace kestwick::sim {

Faults::Faults() { Declare(kHostFaultPoints); }

void Faults::Declare(std::span<const FaultPoint> points) {
    for (const auto& point : points) {
        // A name declared twice keeps its first point, with its count and armed fault. The map's
        // nodes do not move when it grows, so the view of the key and the pointers in recent_ stay
        // valid.
        const auto [it, added] = points_.try_emplace(std::string(point.name), Point{point.returnsCode});
        if (added) it->second.name = it->first;
    }
}

void Faults::Throw(std::string_view name, Error error, FaultWhen when) { Arm(name, Armed{std::move(error), 0, when}); }

void Faults::Return(std::string_view name, int32_t code, FaultWhen when) {
    if (name == kAnyCall) throw std::invalid_argument("a result code needs a single call name");
    if (!Find(name).returnsCode) throw std::invalid_argument(std::string(name) + " gives no result code");
    if (code == 0) throw std::invalid_argument("a failing result code is not 0");
    Arm(name, Armed{std::nullopt, code, when});
}

void Faults::Arm(std::string_view name, Armed armed) {
    if (armed.when.first < 1 || armed.when.count < 1) throw std::invalid_argument("calls are counted from 1");
    if (name == kAnyCall) {
        anyCall_ = std::move(armed);
    } else {
        auto& point = Find(name);
        point.armed = std::move(armed);
    }
}

void Faults::Clear(std::string_view name) {
    if (name == kAnyCall) {
        anyCall_.reset();
    } else {
        Find(name).armed.reset();
    }
}

void Faults::ClearAll() {
    anyCall_.reset();
    reactions_.clear();
    for (auto& [name, point] : points_) point.armed.reset();
}

void Faults::React(std::string_view name, std::function<void()> action, FaultWhen when) {
    const auto* point = std::ranges::find(kReactionPoints, name);
    if (point == std::end(kReactionPoints)) throw std::invalid_argument(std::string(name) + " takes no reaction");
    if (when.first < 1 || when.count < 1) throw std::invalid_argument("calls are counted from 1");
    std::erase_if(reactions_, [&](const Reaction& reaction) { return reaction.name == name; });
    // Keeps the name from kReactionPoints, not the caller's view, whose characters may be gone
    // when Reacted compares it.
    reactions_.push_back({*point, std::move(action), when});
}

void Faults::Reacted(std::string_view name) {
    const auto it = std::ranges::find(reactions_, name, &Reaction::name);
    if (it == reactions_.end()) return;
    const int64_t n = ++it->seen;
    if (n < it->when.first || n - it->when.first >= it->when.count) return;
    // The action may arm reactions itself, which moves this one.
    const std::function<void()> action = it->action;
    action();
}

int32_t Faults::Check(std::string_view name) {
    Point& point = PointOfCall(name);
    ++calls_;
    ++point.calls;
    // Both faults count the call; the one armed for the name wins.
    const bool named = Hits(point.armed);
    const bool any = Hits(anyCall_);
    if (named) return Fire(name, *point.armed);
    if (any) return Fire(name, *anyCall_);
    return 0;
}

bool Faults::Hits(std::optional<Armed>& armed) {
    if (!armed) return false;
    const int64_t n = ++armed->seen;
    // The difference is compared because first + count would overflow with the default count. With
    // OnCall(3), call 2 is too early, call 3 gives 0 < 1 and hits, call 4 gives 1 < 1 and goes
    // ahead.
    return n >= armed->when.first && n - armed->when.first < armed->when.count;
}

int32_t Faults::Fire(std::string_view name, const Armed& armed) {
    injected_.emplace_back(name);
    if (onFire_) onFire_(name);
    if (armed.error) throw *armed.error;
    return armed.code;
}

int64_t Faults::Calls(std::string_view name) const {
    auto it = points_.find(name);
    return it == points_.end() ? 0 : it->second.calls;
}

void Faults::ResetCounts() {
    calls_ = 0;
    injected_.clear();
    // An armed fault keeps its own count in seen, so one waiting for its n-th call is not set
    // back.
    for (auto& [name, point] : points_) point.calls = 0;
}

Faults::Point& Faults::PointOfCall(std::string_view name) {
    // Names at 0x1000 and 0x1200 share slot 0 of the 128; the later one overwrites the entry,
    // which costs a new search but never gives the wrong point.
    Recent& recent = recent_[(reinterpret_cast<std::uintptr_t>(name.data()) >> 2) % recent_.size()];
    // The bytes are compared too: a name that is no literal may come again
    // at the same address with other bytes.
    if (recent.address == name.data() && recent.point->name == name) return *recent.point;
    auto it = points_.find(name);
    if (it == points_.end()) throw std::logic_error("undeclared fault point " + std::string(name));
    recent = {name.data(), &it->second};
    return it->second;
}

Faults::Point& Faults::Find(std::string_view name) {
    auto it = points_.find(name);
    if (it == points_.end()) throw std::invalid_argument("unknown fault point " + std::string(name));
    return it->second;
}

}  // namespace kestwick::sim
