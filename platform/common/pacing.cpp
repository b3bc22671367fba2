/*
 * Turns a monotonic nanosecond clock into frame pacing, counting beats and ticks from an origin
 * through pc_clocks. Retrace hands out beat deadlines that strictly increase, so Wait sleeps until
 * the next beat after now and never reuses one it already returned. TickStep lets several callers
 * of Take share the elapsed ticks: a compare-and-swap on claimed_ gives each tick to one caller,
 * who adds it to the minimum step that Reset sets.
 */
#include "platform/common/pacing.h"

#include "platform/common/pc_clocks.h"

namespace pacing {

constexpr uint64_t NanosecondsPerSecond = 1000000000u;

int64_t BeatTime(uint64_t n) { return static_cast<int64_t>(pc::BeatStart(n, NanosecondsPerSecond)); }

uint64_t BeatsBy(int64_t elapsed) {
    // A time before the origin counts as zero, rather than wrapping round as a huge unsigned
    // value.
    return elapsed < 0 ? 0 : pc::BeatsBy(static_cast<uint64_t>(elapsed), NanosecondsPerSecond);
}

uint64_t TicksBy(int64_t elapsed) {
    return elapsed < 0 ? 0 : pc::TicksBy(static_cast<uint64_t>(elapsed), NanosecondsPerSecond);
}

int64_t Retrace::NextBeat(int64_t now) {
    uint64_t beat = BeatsBy(now - origin_) + 1;
    // Even when now has not passed the last beat handed out, the next deadline is one beat later.
    if (beat <= lastBeat_) beat = lastBeat_ + 1;
    lastBeat_ = beat;
    return origin_ + BeatTime(beat);
}

void Retrace::Wait() { SleepUntil(NextBeat(MonotonicNow())); }

void TickStep::Reset(uint8_t minimum, int64_t now) {
    minimum_.store(minimum, std::memory_order_relaxed);
    const uint64_t total = TicksBy(now - origin_);
    uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    // Raises claimed_ to the current total, never lowers it, so ticks from before the reset reach
    // no later Take.
    while (claimed < total && !claimed_.compare_exchange_weak(claimed, total, std::memory_order_relaxed)) {
    }
}

uint8_t TickStep::Take(int64_t now) {
    const uint64_t total = TicksBy(now - origin_);
    uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    // a reader with an older time than the last claim finds no new tick
    while (claimed < total && !claimed_.compare_exchange_weak(claimed, total, std::memory_order_relaxed)) {
    }
    // On success claimed still holds the old value, giving the gap; if another caller got to total
    // first, claimed is at least total and this caller gets 0.
    const uint64_t ticks = claimed < total ? total - claimed : 0;
    return static_cast<uint8_t>(minimum_.load(std::memory_order_relaxed) + ticks);
}

}  // namespace pacing
