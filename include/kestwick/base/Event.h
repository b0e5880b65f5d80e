// Events of host objects and of the component's own objects.
//
// A listener connects with a member function; the connection holds the
// listener weakly, so an event never keeps its listener alive. The
// connection ends when the returned Connection is destroyed or when the
// listener dies. Raising is safe while handlers disconnect, connect or
// destroy their listener: every raise works on a snapshot of the slots and
// keeps each listener alive for the duration of its own call.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestwick {

// Ends its connection when destroyed. Move-only; empty when default-built.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    void Disconnect() noexcept {
        if (auto disconnect = std::exchange(disconnect_, nullptr)) disconnect();
    }
    bool Connected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

template <class... Args>
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Connects listener->*handler; the handler runs only while the
    // listener is alive and the connection is held.
    template <class Listener>
    [[nodiscard]] Connection Connect(const std::shared_ptr<Listener>& listener, void (Listener::*handler)(Args...)) {
        std::weak_ptr<Listener> weak = listener;
        auto slot = std::make_shared<Slot>();
        slot->call = [weak, handler](Args... args) {
            if (auto alive = weak.lock()) ((*alive).*handler)(std::forward<Args>(args)...);
        };
        slots_->push_back(slot);
        std::weak_ptr<SlotList> list = slots_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Connection([list, weakSlot] {
            auto slots = list.lock();
            auto dead = weakSlot.lock();
            if (!slots || !dead) return;
            dead->connected = false;
            std::erase(*slots, dead);
        });
    }

    void Raise(Args... args) const {
        const SlotList snapshot = *slots_;
        for (const auto& slot : snapshot) {
            if (slot->connected) slot->call(args...);
        }
    }

    std::size_t ConnectionCount() const { return slots_->size(); }

private:
    struct Slot {
        std::function<void(Args...)> call;
        bool connected = true;
    };
    using SlotList = std::vector<std::shared_ptr<Slot>>;
    std::shared_ptr<SlotList> slots_ = std::make_shared<SlotList>();
};

}  // namespace kestwick
