/*
 * Checks how Event delivers to listeners held by shared_ptr, and what ends a delivery. The tests
 * connect handlers of Listener, raise the event and compare what the instances heard. The
 * connections are kept in variables because destroying one ends it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Event.h>

namespace kestwick {
namespace {

struct Listener {
    std::vector<std::string> heard;
    Connection other;  // a connection this listener may end from its handler
    // Points at the test's own shared_ptr to this listener. OnTextAndDie dereferences it, so it
    // must be set before the raise.
    std::shared_ptr<Listener>* self = nullptr;

    void OnText(std::string text) { heard.push_back(text); }
    void OnTextAndDisconnectOther(std::string text) {
        heard.push_back(text);
        other.Disconnect();
    }
    void OnTextAndDie(std::string text) {
        heard.push_back(text);
        self->reset();  // the last outside reference goes while the handler runs
    }
    void OnFlag(int16_t& flag) { flag += 1; }
};

TEST(Event, EveryConnectedListenerHearsTheSameArguments) {
    Event<std::string> event;
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    const Connection ca = event.Connect(a, &Listener::OnText);
    const Connection cb = event.Connect(b, &Listener::OnText);
    event.Raise("one");
    EXPECT_EQ(a->heard, std::vector<std::string>{"one"});
    EXPECT_EQ(b->heard, std::vector<std::string>{"one"}) << "an argument passed by value is not moved away";
}

TEST(Event, ConnectionEndsWithTheConnectionObjectOrTheListener) {
    Event<std::string> event;
    auto kept = std::make_shared<Listener>();
    auto dropped = std::make_shared<Listener>();
    const Connection keep = event.Connect(kept, &Listener::OnText);
    {
        const Connection temporary = event.Connect(dropped, &Listener::OnText);
        event.Raise("a");
    }
    // Watches for the listener's destruction without keeping it alive itself.
    std::weak_ptr<Listener> watch = kept;
    event.Raise("b");
    // The listener still exists here; "b" is missing because its connection ended with the inner
    // scope.
    EXPECT_EQ(dropped->heard, std::vector<std::string>{"a"});
    kept.reset();
    EXPECT_TRUE(watch.expired()) << "the event does not keep its listener alive";
    EXPECT_NO_THROW(event.Raise("c"));
    // The count follows the Connection objects: keep still exists although its listener is gone,
    // while temporary has ended.
    EXPECT_EQ(event.ConnectionCount(), 1u);
}

TEST(Event, AHandlerMayEndAnotherConnectionOrItsOwnListenerWhileRaising) {
    Event<std::string> event;
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    const Connection c1 = event.Connect(first, &Listener::OnTextAndDisconnectOther);
    // Connected after first, so its turn would come once first's handler has already ended this
    // connection.
    first->other = event.Connect(second, &Listener::OnText);
    event.Raise("x");
    EXPECT_TRUE(second->heard.empty()) << "disconnected during the raise, before its turn";

    auto dying = std::make_shared<Listener>();
    dying->self = &dying;
    const Connection c2 = event.Connect(dying, &Listener::OnTextAndDie);
    // The handler of first runs again too, and calls Disconnect on a connection that has already
    // ended.
    event.Raise("y");  // the handler runs to its end on a listener kept alive for the call
    EXPECT_FALSE(dying);
}

TEST(Event, ReferenceArgumentsReachTheCaller) {
    Event<int16_t&> event;
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    const Connection ca = event.Connect(a, &Listener::OnFlag);
    const Connection cb = event.Connect(b, &Listener::OnFlag);
    int16_t flag = 5;
    event.Raise(flag);
    // Both handlers add 1 to the same variable: 5 becomes 6, then 7.
    EXPECT_EQ(flag, 7);
}

TEST(Event, AConnectionMayOutliveItsEvent) {
    auto listener = std::make_shared<Listener>();
    Connection connection;
    {
        Event<std::string> event;
        connection = event.Connect(listener, &Listener::OnText);
    }
    // The end of the event does not end the connection's own state; Disconnect does, and it must
    // cope with the event being gone.
    EXPECT_TRUE(connection.Connected());
    EXPECT_NO_FATAL_FAILURE(connection.Disconnect());
    EXPECT_FALSE(connection.Connected());
}

}  // namespace
}  // namespace kestwick
