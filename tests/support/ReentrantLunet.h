// A data-link control through which a test makes the host react inside
// the component's data-link calls, as a host does that runs its event loop
// while a call waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <kestwick/host/lunet.h>
#include "sim/flr/ForwardingLunet.h"

namespace kestwick::test {

// The controls of one reaction run it once, before the first of them carries
// out the Action given (a poke or a request); the reaction is then spent.
class ReentrantLunet : public sim::ForwardingLunet {
public:
    ReentrantLunet(std::shared_ptr<host::lunet> inner, int32_t action, std::shared_ptr<std::function<void()>> reaction)
        : ForwardingLunet(std::move(inner)), action_(action), reaction_(std::move(reaction)) {}

    void SetAction(int32_t value) override {
        if (value == action_ && *reaction_) std::exchange(*reaction_, nullptr)();
        Inner().SetAction(value);
    }

private:
    int32_t action_;
    std::shared_ptr<std::function<void()>> reaction_;
};

}  // namespace kestwick::test
