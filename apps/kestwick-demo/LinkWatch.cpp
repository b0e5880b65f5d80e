/*
 * Wraps data-link controls so that one LinkWatch sees the pokes of all of them and can make the
 * host computer look busy. Watched turns a creator into one that makes WatchedLunet objects; these
 * forward calls to the inner control, report pokes to the watch and ask it before handing out a
 * state item's value. As the watch is shared, a request poked through one control makes the state
 * items of the others read busy too.
 */
#include "apps/kestwick-demo/LinkWatch.h"

#include <utility>

#include <kestwick/base/Event.h>
#include <kestwick/host/lunet.h>

namespace kestwick::demo {

namespace {

constexpr const char* kRequestItem = "T_DATA_H";
constexpr const char* kGiveUp = "-99";

bool IsStateItem(const std::string& item) { return item == "GetState" || item == "GetRDHState"; }

// A control that passes every call to the control beneath it.
class WatchedLunet : public host::lunet, public std::enable_shared_from_this<WatchedLunet> {
public:
    // Connecting to the inner control's event needs a shared_ptr to the finished object, which a
    // constructor cannot supply; hence the private constructor and this function.
    static std::shared_ptr<WatchedLunet> Create(std::shared_ptr<host::lunet> inner, std::shared_ptr<LinkWatch> watch) {
        auto control = std::shared_ptr<WatchedLunet>(new WatchedLunet(std::move(inner), std::move(watch)));
        control->innerNotify_ = control->inner_->DdeNotify.Connect(control, &WatchedLunet::InnerDdeNotify);
        return control;
    }

    std::string ServiceTopic() const override { return inner_->ServiceTopic(); }
    void SetServiceTopic(const std::string& value) override { inner_->SetServiceTopic(value); }
    std::string Item() const override { return inner_->Item(); }
    void SetItem(const std::string& value) override { inner_->SetItem(value); }
    int32_t Action() const override { return inner_->Action(); }
    void SetAction(int32_t value) override {
        inner_->SetAction(value);
        // Reported after the inner control has taken the poke, so one that throws is not recorded.
        // The value is the one remembered by SetValue, because reading inner_->Value() would count
        // as a poll.
        if (value == host::kLunetPoke) watch_->Poked(inner_->Item(), pokedValue_);
    }
    std::string Value() const override {
        // The item's value is still fetched, so that the host computer sees
        // the poll as it would.
        std::string value = inner_->Value();
        return watch_->Busy() && IsStateItem(inner_->Item()) ? "1" : value;
    }
    void SetValue(const std::string& value) override {
        inner_->SetValue(value);
        pokedValue_ = value;
    }
    int32_t LastError() const override { return inner_->LastError(); }

private:
    WatchedLunet(std::shared_ptr<host::lunet> inner, std::shared_ptr<LinkWatch> watch)
        : inner_(std::move(inner)), watch_(std::move(watch)) {}

    void InnerDdeNotify(int16_t& flag) { DdeNotify.Raise(flag); }

    std::shared_ptr<host::lunet> inner_;
    std::shared_ptr<LinkWatch> watch_;
    std::string pokedValue_;
    Connection innerNotify_;
};

}  // namespace

void LinkWatch::Poked(const std::string& item, const std::string& value) {
    pokes_.push_back({item, value});
    // The wish for a busy host computer is used up by one request: T_DATA_H sets busy_, and "-99"
    // poked to a state item clears it, so the request after that runs normally.
    if (item == kRequestItem && busyAfterRequest_) {
        busyAfterRequest_ = false;
        busy_ = true;
    } else if (IsStateItem(item) && value == kGiveUp) {
        busy_ = false;
    }
}

sim::SimFactory::LunetCreator Watched(sim::SimFactory::LunetCreator creator, std::shared_ptr<LinkWatch> watch) {
    return [creator = std::move(creator), watch = std::move(watch)]() -> std::shared_ptr<host::lunet> {
        return WatchedLunet::Create(creator(), watch);
    };
}

}  // namespace kestwick::demo
