// One stopwatch for the whole library (no lock: concurrent laps overwrite each
// other's last lap).
#pragma once

#include <cstdint>

namespace kvr {

void TIMER_Start();
uint32_t TIMER_Lap();         // ms since the start, kept as the last lap
uint32_t TIMER_GetElapsed();  // ms since the start, not kept
uint32_t TIMER_GetLastLap();

}  // namespace kvr
