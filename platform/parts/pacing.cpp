/*
 * Converts between nanoseconds and the PC's beats through pc_clocks, with a negative time counting
 * as zero beats. Retrace's NextBeat picks the beat after both now and the last one returned; Wait
 * sleeps until it.
 */
#include "platform/parts/pacing.h"

#include "platform/parts/pc_clocks.h"

namespace pacing {

constexpr uint64_t NanosecondsPerSecond = 1000000000u;

int64_t BeatTime(uint64_t n) { return static_cast<int64_t>(pc::BeatStart(n, NanosecondsPerSecond)); }

uint64_t BeatsBy(int64_t elapsed) {
    return elapsed < 0 ? 0 : pc::BeatsBy(static_cast<uint64_t>(elapsed), NanosecondsPerSecond);
}

int64_t Retrace::NextBeat(int64_t now) {
    uint64_t beat = BeatsBy(now - origin_) + 1;
    // A clock reading behind the last beat returned still moves on to the next beat, so no beat is
    // returned twice.
    if (beat <= lastBeat_) beat = lastBeat_ + 1;
    lastBeat_ = beat;
    return origin_ + BeatTime(beat);
}

void Retrace::Wait() { SleepUntil(NextBeat(MonotonicNow())); }

}  // namespace pacing
