// A data-link control that reaches an in-process host computer directly:
// Action 2 links Value to the item (every read asks the host computer
// afresh), 11 requests the item into Value, 19 pokes Value to the item, 7
// ends the link. Its calls go through the host's fault switches under
// "lunet.<Member>", and a failure leaves its number in LastError. A poke that
// succeeded runs the host's reaction armed for "lunet.Action.put". Its
// requests and reports are those of the client it was made for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <kestwick/host/lunet.h>
#include "sim/flr/HostComputer.h"
#include "sim/host/Faults.h"

namespace kestwick::sim {

inline constexpr FaultPoint kLunetFaultPoints[] = {
    {"lunet.ServiceTopic"}, {"lunet.ServiceTopic.put"}, {"lunet.Item"},
    {"lunet.Item.put"},     {"lunet.Action"},           {"lunet.Action.put"},
    {"lunet.Value"},        {"lunet.Value.put"},        {"lunet.LastError"},
};

class InProcessLunet : public host::lunet {
public:
    // The faults must know kLunetFaultPoints; client: the host computer's
    // key of the client the control belongs to ("" the default client).
    InProcessLunet(std::shared_ptr<HostComputer> computer, std::shared_ptr<Faults> faults, std::string client = {});

    std::string ServiceTopic() const override { return faults_->Read("lunet.ServiceTopic", topic_); }
    void SetServiceTopic(const std::string& value) override { faults_->Write("lunet.ServiceTopic.put", topic_, value); }
    std::string Item() const override { return faults_->Read("lunet.Item", item_); }
    void SetItem(const std::string& value) override { faults_->Write("lunet.Item.put", item_, value); }
    int32_t Action() const override { return faults_->Read("lunet.Action", action_); }
    void SetAction(int32_t value) override;
    std::string Value() const override;
    void SetValue(const std::string& value) override { faults_->Write("lunet.Value.put", value_, value); }
    int32_t LastError() const override { return faults_->Read("lunet.LastError", lastError_); }

private:
    template <class Call>
    auto Remember(Call&& call) const -> decltype(call());

    std::shared_ptr<HostComputer> computer_;
    std::shared_ptr<Faults> faults_;
    std::string client_;
    std::string topic_;
    std::string item_;
    int32_t action_ = 0;
    std::string value_;
    bool linked_ = false;
    mutable int32_t lastError_ = 0;
};

}  // namespace kestwick::sim
