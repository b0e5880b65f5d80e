// The handler a sim proxy was given with SetHandler. The proxy holds it
// strongly (it is what keeps the component's worker alive) and holds it
// for the whole of every raise, also when the test drops it meanwhile.
#pragma once

#include <utility>

#include <kestwick/base/Event.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::sim {

class HandlerSlot {
public:
    void Set(host::HostObjectPtr handler) { handler_ = std::move(handler); }
    void Drop() { handler_.reset(); }
    const host::HostObjectPtr& Get() const { return handler_; }

    template <class... Args, class... Values>
    void Raise(const Event<Args...>& event, Values&&... values) const {
        const auto kept = handler_;
        event.Raise(std::forward<Values>(values)...);
    }

private:
    host::HostObjectPtr handler_;
};

}  // namespace kestwick::sim
