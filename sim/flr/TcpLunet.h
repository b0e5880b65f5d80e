// A data-link control that reaches the host computer through flr-server.
// Action 2 opens a connection of its own and every read of Value asks the
// item afresh over it; 11 and 19 request and poke over a connection opened
// for the control; 7 closes the connection. Each call ends within the
// time-out; a connection that failed, or on which a reply came that no
// call waited for, is opened anew by the next call. A failure leaves its
// number in LastError. Every connection presents the options' client, so
// that the controls of one process share its requests and reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/host/lunet.h>
#include "sim/flr/FlrConnection.h"
#include "sim/flr/Socket.h"

namespace kestwick::sim {

struct TcpLinkOptions {
    Endpoint server;
    std::string token;  // empty: the server wants none
    std::chrono::milliseconds timeout{2000};
    // Presented after the token on every connection (IsClientId); empty:
    // none, each connection is a client of its own.
    std::string client{};
};

// A client identity no other process is likely to have: 32 random
// hexadecimal digits.
std::string NewClientId();

class TcpLunet : public host::lunet {
public:
    explicit TcpLunet(TcpLinkOptions options);

    std::string ServiceTopic() const override { return topic_; }
    void SetServiceTopic(const std::string& value) override { topic_ = value; }
    std::string Item() const override { return item_; }
    void SetItem(const std::string& value) override { item_ = value; }
    int32_t Action() const override { return action_; }
    void SetAction(int32_t value) override;
    std::string Value() const override;
    void SetValue(const std::string& value) override { value_ = value; }
    int32_t LastError() const override { return lastError_; }

private:
    // One call over the control's connection, opening it when needed; a
    // failure closes it and throws.
    std::string Call(FlrCommand::Kind kind, const std::string& value) const;

    TcpLinkOptions options_;
    std::string topic_;
    std::string item_;
    int32_t action_ = 0;
    std::string value_;
    bool linked_ = false;
    mutable std::unique_ptr<FlrConnection> connection_;
    mutable int32_t lastError_ = 0;
};

}  // namespace kestwick::sim
