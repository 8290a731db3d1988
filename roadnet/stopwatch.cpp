#include "roadnet/stopwatch.h"

#include <atomic>

#include "platform/clock.h"

namespace kvr {
namespace {

std::atomic<uint64_t> g_start{0};
std::atomic<uint32_t> g_last_lap{0};

// Low 32 bits of both ticks, so the difference stays right across a wrap.
uint32_t Elapsed() {
    return static_cast<uint32_t>(plat::GetTickCount64()) - static_cast<uint32_t>(g_start.load());
}

}  // namespace

void TIMER_Start() { g_start.store(plat::GetTickCount64()); }

uint32_t TIMER_Lap() {
    const uint32_t lap = Elapsed();
    g_last_lap.store(lap);
    return lap;
}

uint32_t TIMER_GetElapsed() { return Elapsed(); }

uint32_t TIMER_GetLastLap() { return g_last_lap.load(); }

}  // namespace kvr
