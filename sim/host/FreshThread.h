// Runs a piece of work on a thread of its own and waits for it: the
// component's per-thread module data (trace reference, counters, view
// registry) start empty there, as on a host thread that has just started.
#pragma once

#include <exception>
#include <thread>
#include <utility>

namespace kestwick::sim {

template <class Work>
void RunOnFreshThread(Work&& work) {
    std::exception_ptr failure;
    std::thread thread([&] {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kestwick::sim
