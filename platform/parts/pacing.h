// The PC's two clocks (platform/parts/pc_clocks.h), emulated on a host's
// monotonic clock. Both run on a fixed grid from their origin, so
// time spent anywhere (a slow frame, a hidden window, a suspended process)
// is neither lost nor counted twice.
//
// The arithmetic is exact integer arithmetic in nanoseconds; the callers
// pass the time in, so everything here can be driven by a made-up clock.
#pragma once

#include <stdint.h>

#include <atomic>

#include "platform/parts/pc_clocks.h"

namespace pacing {

// Nanoseconds on the system's monotonic clock (CLOCK_MONOTONIC on POSIX
// systems, the performance counter on Windows).
int64_t MonotonicNow();

// Sleeps until the monotonic clock reads at least deadline (no spinning;
// an interrupted sleep is resumed).
void SleepUntil(int64_t deadline);

// Start of beat n, in nanoseconds after the origin (rounded up, so the
// beat has begun at the returned time).
int64_t BeatTime(uint64_t n);
// Beats begun at or before elapsed nanoseconds after the origin.
uint64_t BeatsBy(int64_t elapsed);
// Tick instants passed at or before elapsed nanoseconds after the origin.
inline uint64_t TicksBy(int64_t elapsed) {
    return elapsed < 0 ? 0 : pc::TicksBy(static_cast<uint64_t>(elapsed), 1000000000u);
}

// The emulated retrace. Wait asks when to return: at the first beat that
// lies strictly after now and after the beat it last returned, so a caller
// never returns more often than the beats come and never in the middle of
// the beat it is already at. A late caller skips the beats it missed
// rather than catching up on them.
class Retrace {
public:
    explicit Retrace(int64_t origin) : origin_(origin) {}
    // The time to return at, recorded as returned.
    int64_t NextBeat(int64_t now);
    // NextBeat(now), then sleeps until it.
    void Wait();

private:
    int64_t origin_;
    uint64_t lastBeat_ = 0;
};

// The tick count behind the frame step: a free-running count of the tick
// instants since the origin, of which each Take claims the ones since the
// previous claim in one atomic exchange, so every tick lands in exactly
// one step whichever thread reads the clock. The emulated PC
// (platform/pc/pc.h) claims from a host's own tick count (ResetAt,
// TakeAt); Reset and Take count the ticks on a monotonic time.
class TickStep {
public:
    explicit TickStep(int64_t origin) : origin_(origin) {}
    // The least step becomes minimum; ticks before now are dropped.
    void Reset(uint8_t minimum, int64_t now) { ResetAt(minimum, TicksBy(now - origin_)); }
    // (minimum + ticks since the last claim) mod 256, claiming them.
    uint8_t Take(int64_t now) { return TakeAt(TicksBy(now - origin_)); }

    // The same with total, the ticks fallen so far, counted by the caller.
    void ResetAt(uint8_t minimum, uint64_t total) {
        minimum_.store(minimum, std::memory_order_relaxed);
        uint64_t claimed = claimed_.load(std::memory_order_relaxed);
        while (claimed < total && !claimed_.compare_exchange_weak(claimed, total, std::memory_order_relaxed)) {
        }
    }
    uint8_t TakeAt(uint64_t total) {
        uint64_t claimed = claimed_.load(std::memory_order_relaxed);
        // a reader with an older count than the last claim finds no new tick
        while (claimed < total && !claimed_.compare_exchange_weak(claimed, total, std::memory_order_relaxed)) {
        }
        const uint64_t ticks = claimed < total ? total - claimed : 0;
        return static_cast<uint8_t>(minimum_.load(std::memory_order_relaxed) + ticks);
    }

private:
    int64_t origin_;
    std::atomic<uint64_t> claimed_{0};
    std::atomic<uint8_t> minimum_{0};
};

}  // namespace pacing
