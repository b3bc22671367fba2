// The monotonic clock and the sleep of platform/parts/pacing.h on POSIX
// systems (Windows has its own, pacing_windows.cpp).
#include <errno.h>
#include <time.h>

#include "platform/parts/pacing.h"

namespace pacing {

int64_t MonotonicNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntil(int64_t deadline) {
    timespec until;
    until.tv_sec = static_cast<time_t>(deadline / 1000000000);
    until.tv_nsec = static_cast<long>(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace pacing
