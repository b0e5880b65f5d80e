// Runs test code on a scene built on a fresh host thread: the per-thread
// module data (registry, counters, trace reference) start empty, and the
// scene is taken apart on that thread when the work is done.
#pragma once

#include "sim/host/FreshThread.h"

namespace kestwick::test {

template <class Scene, class Work>
void InFreshScene(Work&& work) {
    sim::RunOnFreshThread([&] {
        Scene scene;
        work(scene);
    });
}

}  // namespace kestwick::test
