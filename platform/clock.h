// Tick counts, local time and sleeping, with a clock that tests can replace.
#pragma once

#include "platform/win_types.h"

namespace plat {

uint64_t GetTickCount64();
DWORD GetTickCount();  // low 32 bits of GetTickCount64
void GetLocalTime(SYSTEMTIME *out);
void Sleep(DWORD ms);

// The source of time behind the calls above. The real clock uses the monotonic
// and the wall clocks of the system.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t Ticks() = 0;                 // milliseconds, monotonic
    virtual void LocalTime(SYSTEMTIME *out) = 0;  // local date and time
    virtual void Sleep(DWORD ms) = 0;
};

// Test hook: replaces the clock for the whole process; nullptr restores the real one.
void SetClockForTest(Clock *clock);
// True while the real clock is in place. Timed waits use proper timed sleeps
// then, and otherwise recheck a replaced clock in short real slices.
bool ClockIsReal();

// A clock that only moves when told to. Sleep advances it by the time slept, so
// code that sleeps in a loop still makes progress.
class ManualClock : public Clock {
public:
    explicit ManualClock(const SYSTEMTIME &start, uint64_t start_ticks = 1000);
    uint64_t Ticks() override;
    void LocalTime(SYSTEMTIME *out) override;
    void Sleep(DWORD ms) override;
    void Advance(uint64_t ms);
    void SetLocalTime(const SYSTEMTIME &now);  // ticks keep running from here

private:
    struct State;
    State *state_;

public:
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;
};

}  // namespace plat
