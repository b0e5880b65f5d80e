// The thread an object was made on. A container and its workers are driven
// only from there: the host objects, the trace service and the records they
// use belong to that thread, and nothing of them is locked.
#pragma once

#include <thread>

namespace kestwick {

class HomeThread {
public:
    bool IsCurrent() const noexcept { return id_ == std::this_thread::get_id(); }

private:
    std::thread::id id_ = std::this_thread::get_id();
};

}  // namespace kestwick
