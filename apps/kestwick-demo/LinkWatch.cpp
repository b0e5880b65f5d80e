#include "apps/kestwick-demo/LinkWatch.h"

#include <utility>

#include <kestwick/host/lunet.h>
#include "sim/flr/ForwardingLunet.h"

namespace kestwick::demo {

namespace {

constexpr const char* kRequestItem = "T_DATA_H";
constexpr const char* kGiveUp = "-99";

bool IsStateItem(const std::string& item) { return item == "GetState" || item == "GetRDHState"; }

// A control that tells the watch of every poke and reads the state items as
// busy while the watch says so.
class WatchedLunet : public sim::ForwardingLunet {
public:
    WatchedLunet(std::shared_ptr<host::lunet> inner, std::shared_ptr<LinkWatch> watch)
        : ForwardingLunet(std::move(inner)), watch_(std::move(watch)) {}

    void SetAction(int32_t value) override {
        Inner().SetAction(value);
        if (value == host::kLunetPoke) watch_->Poked(Inner().Item(), pokedValue_);
    }
    std::string Value() const override {
        // The item's value is still fetched, so that the host computer sees
        // the poll as it would.
        std::string value = Inner().Value();
        return watch_->Busy() && IsStateItem(Inner().Item()) ? "1" : value;
    }
    void SetValue(const std::string& value) override {
        Inner().SetValue(value);
        pokedValue_ = value;
    }

private:
    std::shared_ptr<LinkWatch> watch_;
    std::string pokedValue_;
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
        return sim::ForwardingLunet::Create<WatchedLunet>(creator(), watch);
    };
}

}  // namespace kestwick::demo
