/*
 * Supplies the console's time base: ticks since 2000 in local time, at a quarter of the bus clock.
 * The wall clock is read once to fix a starting point, and the monotonic clock advances it from
 * there, so later wall-clock changes do not move it. Tests can switch OSGetTime and OSGetTick to a
 * manual value.
 */
#include "Platform/Console/OS.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace
{
constexpr u32 kBusClock = 243000000;

struct TimeBase
{
    OSTime m_StartTicks; // the time base at process start, ticks since 2000-01-01 local time
    s64 m_StartNs;       // the monotonic clock at process start
};

s64 MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<s64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const TimeBase& GetTimeBase()
{
    // Captured once, on first use; the language makes other threads wait until it is ready.
    static const TimeBase base = [] {
        TimeBase b;
        time_t wall = time(nullptr);
        tm local;
        localtime_r(&wall, &local);
        // Seconds since 2000-01-01 in local time: the console keeps local time.
        const s64 kEpoch2000 = 946684800;
        s64 localSeconds = static_cast<s64>(wall) + local.tm_gmtoff - kEpoch2000;
        b.m_StartTicks = localSeconds * (kBusClock / 4);
        b.m_StartNs = MonotonicNs();
        return b;
    }();
    return base;
}

std::atomic<bool> s_Manual{false};
std::atomic<OSTime> s_ManualTime{0};

OSTime RealTime()
{
    const TimeBase& base = GetTimeBase();
    // 60.75 MHz = 243 / 4000 ticks per nanosecond.
    s64 elapsed = MonotonicNs() - base.m_StartNs;
    // Splitting keeps elapsed * 243 from overflowing on long runs. For 10000 ns: 2 * 243 + 2000 *
    // 243 / 4000 = 486 + 121 = 607 ticks.
    return base.m_StartTicks + elapsed / 4000 * 243 + (elapsed % 4000) * 243 / 4000;
}
} // namespace

u32 OSGetBusClockSpeed()
{
    return kBusClock;
}

OSTime OSGetTime()
{
    if (s_Manual.load(std::memory_order_acquire))
        return s_ManualTime.load(std::memory_order_acquire);
    return RealTime();
}

OSTick OSGetTick()
{
    return static_cast<OSTick>(OSGetTime());
}

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* out)
{
    const s64 rate = OS_TIMER_CLOCK;
    s64 seconds = ticks / rate;
    s64 remainder = ticks % rate;
    // Division rounds toward zero, so times before 2000 need a borrow: tick -1 becomes second -1
    // with remainder rate - 1, the last moment of 1999.
    if (remainder < 0)
    {
        remainder += rate;
        seconds -= 1;
    }
    const s64 kEpoch2000 = 946684800;
    // The ticks already hold local time, so gmtime_r splits them without applying the zone twice.
    time_t asUtc = static_cast<time_t>(seconds + kEpoch2000);
    tm fields;
    gmtime_r(&asUtc, &fields);
    out->sec = fields.tm_sec;
    out->min = fields.tm_min;
    out->hour = fields.tm_hour;
    out->mday = fields.tm_mday;
    out->mon = fields.tm_mon;
    out->year = fields.tm_year + 1900;
    out->wday = fields.tm_wday;
    out->yday = fields.tm_yday;
    s64 us = remainder * 1000000 / rate;
    out->msec = static_cast<int>(us / 1000);
    out->usec = static_cast<int>(us % 1000);
}

void OSTestSetManualClock(BOOL manual)
{
    // Stored before the flag is published, so a reader that sees manual mode starts from the
    // current time, not a stale value.
    if (manual)
        s_ManualTime.store(RealTime());
    s_Manual.store(manual != FALSE, std::memory_order_release);
}

void OSTestAdvanceTime(OSTime ticks)
{
    s_ManualTime.fetch_add(ticks);
}

void OSTestSetTime(OSTime ticks)
{
    s_ManualTime.store(ticks);
}
