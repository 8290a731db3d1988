// Entries of the default-object API when the default object cannot be made:
// each gives its failure value and leaves no default object behind, so that
// the next call tries again.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/memory.h"
#include "roadnet/default_object.h"

namespace kvr::test {

// One entry called with no default object, and the value it gives when the
// object cannot be made.
struct DefaultEntryFailure {
    const char *name;
    std::function<double()> call;
    double failure;
};

// Runs every entry with the next page allocation failing (`before` first, when
// given); expects its failure value and still no default object.
inline void ExpectDefaultEntryFailures(const std::vector<DefaultEntryFailure> &entries,
                                       const std::function<void()> &before = {}) {
    for (const DefaultEntryFailure &entry : entries) {
        SCOPED_TRACE(entry.name);
        if (before) before();
        plat::FailNextAllocationsForTest(1);
        EXPECT_EQ(entry.call(), entry.failure);
        plat::FailNextAllocationsForTest(0);
        EXPECT_EQ(DefaultObject(), nullptr);
    }
}

}  // namespace kvr::test
