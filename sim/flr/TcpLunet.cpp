#include "sim/flr/TcpLunet.h"

#include <random>
#include <utility>

#include <kestwick/base/Error.h>
#include "sim/flr/HostComputer.h"

namespace kestwick::sim {

std::string NewClientId() {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::random_device random;
    std::string id;
    while (id.size() < 32) {
        for (unsigned bits = random(), i = 0; i < 8; ++i, bits >>= 4) id += kHex[bits & 0xF];
    }
    return id;
}

TcpLunet::TcpLunet(TcpLinkOptions options) : options_(std::move(options)) {}

std::string TcpLunet::Call(FlrCommand::Kind kind, const std::string& value) const {
    try {
        // A reply that came while no call waited would be taken as the
        // reply to this one: such a connection is ended and opened anew.
        if (connection_ && connection_->HasStrayInput()) connection_.reset();
        if (!connection_)
            connection_ =
                std::make_unique<FlrConnection>(options_.server, options_.token, options_.client, options_.timeout);
        const FlrReply reply = connection_->Call({kind, topic_, item_, value});
        if (!reply.ok) ThrowError(reply.number, reply.text);
        return reply.text;
    } catch (...) {
        const Error failure = CurrentError();
        // A refusal leaves the connection usable; anything else ends it.
        if (failure.number == kFlrNoConnection || failure.number == kFlrTimeOut) connection_.reset();
        lastError_ = failure.number;
        throw failure;
    }
}

void TcpLunet::SetAction(int32_t value) {
    switch (value) {
    case host::kLunetLinkAdvise:
        // Checks the server and keeps the connection for the reads.
        Call(FlrCommand::Kind::Request, "");
        linked_ = true;
        break;
    case host::kLunetTerminate:
        linked_ = false;
        connection_.reset();
        break;
    case host::kLunetRequest: value_ = Call(FlrCommand::Kind::Request, ""); break;
    case host::kLunetPoke: Call(FlrCommand::Kind::Poke, value_); break;
    default: lastError_ = err::kInvalidArgument; ThrowError(err::kInvalidArgument);
    }
    action_ = value;
}

std::string TcpLunet::Value() const { return linked_ ? Call(FlrCommand::Kind::Request, "") : value_; }

}  // namespace kestwick::sim
