#include "sim/flr/InProcessLunet.h"

#include <utility>

#include <kestwick/base/Error.h>

namespace kestwick::sim {

InProcessLunet::InProcessLunet(std::shared_ptr<HostComputer> computer, std::shared_ptr<Faults> faults,
                               std::string client)
    : computer_(std::move(computer)), faults_(std::move(faults)), client_(std::move(client)) {}

// Runs a call and keeps the number of its failure for LastError.
template <class Call>
auto InProcessLunet::Remember(Call&& call) const -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        // A later success does not reset this number.
        lastError_ = CurrentError().number;
        throw;
    }
}

void InProcessLunet::SetAction(int32_t value) {
    Remember([&] {
        faults_->Check("lunet.Action.put");
        if (value != host::kLunetTerminate && topic_ != kFlrServiceTopic) {
            ThrowError(kFlrNoConnection, "Kein Dienst " + topic_);
        }
        switch (value) {
        case host::kLunetLinkAdvise: linked_ = true; break;
        case host::kLunetTerminate: linked_ = false; break;
        case host::kLunetRequest: value_ = computer_->Request(item_, client_); break;
        case host::kLunetPoke: computer_->Poke(item_, value_, client_); break;
        default: ThrowError(err::kInvalidArgument);
        }
        action_ = value;
    });
    // Pokes only: a request may be one of an exchange's set-up, inside
    // which a host must not run its loop.
    if (value == host::kLunetPoke) faults_->Reacted("lunet.Action.put");
}

std::string InProcessLunet::Value() const {
    return Remember([&] {
        faults_->Check("lunet.Value");
        return linked_ ? computer_->Request(item_, client_) : value_;
    });
}

}  // namespace kestwick::sim
