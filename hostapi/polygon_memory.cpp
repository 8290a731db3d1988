/*
 * Counts the polygon blocks taken and, for tests, makes the block taken after a given number of
 * skipped ones fail, through the platform's next-allocation failure.
 */
#include <atomic>

#include "hostapi/polygon_core.h"
#include "platform/memory.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

std::atomic<int> g_fail_in{-1};
std::atomic<int> g_taken{0};

}  // namespace

void *TakePolygonBlock(uint64_t bytes) {
    g_taken.fetch_add(1);
    if (g_fail_in.load() >= 0 && g_fail_in.fetch_sub(1) == 0) plat::FailNextAllocationsForTest(1);
    return weq::AllocMem(bytes);
}

void FailPolygonBlockForTest(int skip) { g_fail_in.store(skip < 0 ? -1 : skip); }

int PolygonBlocksTakenForTest(bool reset) { return reset ? g_taken.exchange(0) : g_taken.load(); }

}  // namespace kvr
