/*
 * Routes the tick, local-time and sleep calls through an atomic pointer to a Clock, which starts
 * as a clock on the system's monotonic and wall clocks and can be swapped with SetClockForTest.
 * ManualClock keeps a tick count and a base local time, together with the tick count at the moment
 * that base was set. Its local time is the base moved forward by the ticks since, with mktime
 * carrying the overflow into minutes, days and months.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace plat {
namespace {

// Converts the C library's years since 1900 and zero-based months into the calendar values that
// SYSTEMTIME holds.
SYSTEMTIME FromTm(const std::tm &tm, int ms) {
    SYSTEMTIME st{};
    st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st.wDay = static_cast<uint16_t>(tm.tm_mday);
    st.wHour = static_cast<uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<uint16_t>(tm.tm_min);
    st.wSecond = static_cast<uint16_t>(tm.tm_sec);
    st.wMilliseconds = static_cast<uint16_t>(ms);
    return st;
}

class RealClock final : public Clock {
public:
    uint64_t Ticks() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    }
    void LocalTime(SYSTEMTIME *out) override {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        *out = FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
    }
    void Sleep(DWORD ms) override {
        // When nanosleep is interrupted it writes the time still left into ts, so the loop resumes
        // with only the remainder.
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
};

RealClock g_real_clock;
// Holds a clock the caller owns, not a copy, so a replaced clock must stay alive until
// SetClockForTest(nullptr) restores the real one.
std::atomic<Clock *> g_clock{&g_real_clock};

}  // namespace

uint64_t GetTickCount64() { return g_clock.load()->Ticks(); }
// Truncating the count makes it wrap every 2^32 ms, which is about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
void GetLocalTime(SYSTEMTIME *out) {
    if (out) g_clock.load()->LocalTime(out);
}
void Sleep(DWORD ms) { g_clock.load()->Sleep(ms); }

void SetClockForTest(Clock *clock) { g_clock.store(clock ? clock : &g_real_clock); }
bool ClockIsReal() { return g_clock.load() == &g_real_clock; }

struct ManualClock::State {
    std::mutex mu;
    uint64_t ticks;
    uint64_t base_ticks;
    std::tm base{};  // local time at base_ticks
    int base_ms = 0;
};

// ticks is set before SetLocalTime, so that base_ticks captures start_ticks.
ManualClock::ManualClock(const SYSTEMTIME &start, uint64_t start_ticks) : state_(new State) {
    state_->ticks = start_ticks;
    SetLocalTime(start);
}

ManualClock::~ManualClock() { delete state_; }

uint64_t ManualClock::Ticks() {
    std::lock_guard lock(state_->mu);
    return state_->ticks;
}

void ManualClock::LocalTime(SYSTEMTIME *out) {
    std::lock_guard lock(state_->mu);
    // Example: a base of 23:59:59.900 and 250 ticks since then give total_ms 1150. tm_sec grows by
    // 1 to 60, mktime rolls that to 00:00:00 of the next day, and 150 ms are left over.
    uint64_t total_ms = state_->base_ms + (state_->ticks - state_->base_ticks);
    std::tm tm = state_->base;
    tm.tm_sec += static_cast<int>(total_ms / 1000);
    // A value of -1 lets mktime decide daylight saving for the new moment instead of keeping the
    // base's setting.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    std::tm now{};
    localtime_r(&t, &now);
    *out = FromTm(now, static_cast<int>(total_ms % 1000));
}

void ManualClock::Sleep(DWORD ms) { Advance(ms); }

void ManualClock::Advance(uint64_t ms) {
    std::lock_guard lock(state_->mu);
    state_->ticks += ms;
}

void ManualClock::SetLocalTime(const SYSTEMTIME &now) {
    std::lock_guard lock(state_->mu);
    std::tm tm{};
    tm.tm_year = now.wYear - 1900;
    tm.tm_mon = now.wMonth - 1;
    tm.tm_mday = now.wDay;
    tm.tm_hour = now.wHour;
    tm.tm_min = now.wMinute;
    tm.tm_sec = now.wSecond;
    tm.tm_isdst = -1;
    state_->base = tm;
    state_->base_ms = now.wMilliseconds;
    state_->base_ticks = state_->ticks;
}

}  // namespace plat
