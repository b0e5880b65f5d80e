// Every road with each call it makes to the host or the data-link control
// failing alone, the k-th call of each name in turn: thrown as a failure,
// and for calls that give a result code, answered with a failing code.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/flr/InProcessLunet.h"
#include "sim/host/Faults.h"
#include "tests/faults/Roads.h"

namespace kestwick::test {
namespace {

struct Call {
    std::string name;
    int64_t n = 0;
    bool returnsCode = false;
};

// Every named call of an unfaulted run of the road.
std::vector<Call> CallsOf(const Road& road) {
    std::vector<Call> calls;
    sim::RunOnFreshThread([&] {
        ShiftScene s;
        road.setup(s);
        s.host.Faults().ResetCounts();
        road.run(s);
        for (const auto points : {std::span<const sim::FaultPoint>(sim::kHostFaultPoints),
                                  std::span<const sim::FaultPoint>(sim::kLunetFaultPoints)}) {
            for (const auto& point : points) {
                const std::string name(point.name);
                for (int64_t n = 1; n <= s.host.Faults().Calls(name); ++n)
                    calls.push_back({name, n, point.returnsCode});
            }
        }
        s.Finish();
        for (const auto& violation : s.checker.Violations()) ADD_FAILURE() << "unfaulted: " << violation;
    });
    return calls;
}

class HostCallFaults : public ::testing::TestWithParam<Road> {};

TEST_P(HostCallFaults, EachCallFailingAloneLeavesTheComponentSound) {
    const Road& road = GetParam();
    const std::vector<Call> calls = CallsOf(road);
    ASSERT_FALSE(calls.empty());
    for (const Call& call : calls) {
        const std::string what = road.name + ", " + call.name + " #" + std::to_string(call.n);
        const auto disarm = [](ShiftScene& s) { s.host.Faults().ClearAll(); };
        RunFaulted(
            road, what + " throwing",
            [&](ShiftScene& s) {
                s.host.Faults().Throw(call.name, Error(5, "Testfehler"), sim::FaultWhen::OnCall(call.n));
            },
            disarm);
        if (!call.returnsCode) continue;
        RunFaulted(
            road, what + " failing",
            [&](ShiftScene& s) { s.host.Faults().Return(call.name, 2, sim::FaultWhen::OnCall(call.n)); }, disarm);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, HostCallFaults, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<Road>& road) { return road.param.name; });

}  // namespace
}  // namespace kestwick::test
