// A data-link control that passes every call to the control beneath it, its
// DdeNotify included. Stand-ins that watch or disturb a control's calls
// derive from it and override only the calls they need.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <kestwick/base/Event.h>
#include <kestwick/host/lunet.h>

namespace kestwick::sim {

class ForwardingLunet : public host::lunet {
public:
    // A new control of a derived class over inner, with the derived class's
    // further arguments; inner's DdeNotify is raised as the new control's.
    template <class Control, class... Args>
    static std::shared_ptr<Control> Create(std::shared_ptr<host::lunet> inner, Args&&... args) {
        auto control = std::make_shared<Control>(std::move(inner), std::forward<Args>(args)...);
        const std::shared_ptr<ForwardingLunet> forwarding = control;
        forwarding->innerNotify_ = forwarding->inner_->DdeNotify.Connect(forwarding, &ForwardingLunet::InnerDdeNotify);
        return control;
    }
    explicit ForwardingLunet(std::shared_ptr<host::lunet> inner) : inner_(std::move(inner)) {}

    std::string ServiceTopic() const override { return inner_->ServiceTopic(); }
    void SetServiceTopic(const std::string& value) override { inner_->SetServiceTopic(value); }
    std::string Item() const override { return inner_->Item(); }
    void SetItem(const std::string& value) override { inner_->SetItem(value); }
    int32_t Action() const override { return inner_->Action(); }
    void SetAction(int32_t value) override { inner_->SetAction(value); }
    std::string Value() const override { return inner_->Value(); }
    void SetValue(const std::string& value) override { inner_->SetValue(value); }
    int32_t LastError() const override { return inner_->LastError(); }

protected:
    host::lunet& Inner() const { return *inner_; }

private:
    void InnerDdeNotify(int16_t& flag) { DdeNotify.Raise(flag); }

    std::shared_ptr<host::lunet> inner_;
    Connection innerNotify_;
};

}  // namespace kestwick::sim
