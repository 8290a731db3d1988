// Fault sweeps: an operation run again and again with one fault each time, the
// k-th file write failing for k = 0, 1, ..., then the k-th page allocation, until
// the fault is no longer reached. After every run `check` looks at the result
// (0 or 1 as the operation gives it) and the state it left. Every writer of the
// suite joins with its own operation and check.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/memory.h"

namespace kvr::test {

struct SweepCounts {
    int writes = 0;       // runs with a write fault reached
    int allocations = 0;  // runs with an allocation fault reached
};

// `limit` bounds each sweep so that a run whose writes never end cannot hang the
// test; reaching it is a failure.
inline SweepCounts SweepFaults(const std::function<int32_t()> &run,
                               const std::function<void(int32_t result, const std::string &fault)> &check,
                               int limit = 3000) {
    SweepCounts counts;
    for (int k = 0;; ++k) {
        if (k == limit) {
            ADD_FAILURE() << "the write sweep did not end within " << limit << " runs";
            break;
        }
        plat::InjectWriteFaults(static_cast<uint32_t>(k), 1);
        const int32_t result = run();
        const bool reached = !plat::WriteFaultsPending();
        plat::ClearWriteFaults();
        if (!reached) break;
        ++counts.writes;
        check(result, "write " + std::to_string(k));
    }
    for (int k = 0;; ++k) {
        if (k == limit) {
            ADD_FAILURE() << "the allocation sweep did not end within " << limit << " runs";
            break;
        }
        plat::FailAllocationAfterForTest(k);
        const int32_t result = run();
        const bool reached = !plat::AllocationFaultPendingForTest();
        plat::FailAllocationAfterForTest(-1);
        if (!reached) break;
        ++counts.allocations;
        check(result, "allocation " + std::to_string(k));
    }
    return counts;
}

}  // namespace kvr::test
