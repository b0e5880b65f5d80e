// Runs test code on a fresh thread (empty per-thread module data) with the
// stand-in host's factory installed, and hands back the trace it recorded.
#pragma once

#include <memory>
#include <utility>

#include <kestwick/host/HostFactory.h>
#include "sim/host/FreshThread.h"
#include "sim/host/SimFactory.h"

namespace kestwick::test {

template <class Work>
std::shared_ptr<sim::SimTraceService> RunWithSimHost(Work&& work) {
    std::shared_ptr<sim::SimTraceService> trace;
    sim::RunOnFreshThread([&] {
        const auto factory = std::make_shared<sim::SimFactory>();
        host::InstallHostFactory(factory);
        trace = factory->TraceService();
        std::forward<Work>(work)();
    });
    return trace;
}

}  // namespace kestwick::test
