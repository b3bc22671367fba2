// The monotonic clock and the sleep of platform/parts/pacing.h on Windows:
// the performance counter, converted to nanoseconds exactly, and a
// high-resolution waitable timer to sleep on. Where the system has no
// high-resolution timers (before Windows 10 1803) an ordinary waitable
// timer serves, with the system's timer resolution raised to 1 ms for the
// life of the process.
#include <windows.h>

#include "platform/parts/pacing.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace pacing {

namespace {

int64_t CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// One timer per thread that sleeps (the show's thread, and a benchmark's
// timer thread); made on its first sleep, closed with the thread.
struct ThreadTimer {
    HANDLE handle = nullptr;
    ThreadTimer() {
        handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (handle) return;
        // the fallback: a plain timer at the finest system resolution
        static const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
        (void)raised;
        handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~ThreadTimer() {
        if (handle) CloseHandle(handle);
    }
};

}  // namespace

int64_t MonotonicNow() {
    static const int64_t frequency = CounterFrequency();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const unsigned __int128 ns =
        static_cast<unsigned __int128>(counter.QuadPart) * 1000000000u / static_cast<uint64_t>(frequency);
    return static_cast<int64_t>(ns);
}

void SleepUntil(int64_t deadline) {
    thread_local ThreadTimer timer;
    for (;;) {
        const int64_t left = deadline - MonotonicNow();
        if (left <= 0) return;
        // relative due time in units of 100 ns, rounded up
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);
        if (timer.handle && SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer.handle, INFINITE);
        } else {
            Sleep(static_cast<DWORD>((left + 999999) / 1000000));
        }
    }
}

}  // namespace pacing
