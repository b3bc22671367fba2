// The show on a display that refreshes at its own rate: at each refresh the
// screen shows the frame that the PC presented at the newest retrace beat
// reached by then. A display slower than 70.086 Hz skips some frames, a
// faster one holds some for two refreshes; either way the show keeps the
// PC's pace. The web page applies this rule to the browser's refreshes,
// the render tool to the refreshes of a GIF or a video at a chosen rate.
//
// Beats are those of platform/parts/pc_clocks.h; the arithmetic is exact.
#pragma once

#include <stdint.h>

#include "platform/parts/pc_clocks.h"

namespace pc {

// The newest beat reached at time t (in units of 1/perSecond s after the
// origin, beat 0): the beat whose frame a refresh at t shows.
constexpr uint64_t BeatOnScreen(uint64_t t, uint64_t perSecond) { return BeatsBy(t, perSecond); }

// A display's refresh rate as a fraction, refreshes / seconds (50/1,
// 2997/100). Refresh j falls j * seconds / refreshes s after the origin.
struct RefreshRate {
    uint64_t refreshes = 1;
    uint64_t seconds = 1;
};

// The newest beat reached by refresh j.
constexpr uint64_t BeatAtRefresh(uint64_t j, RefreshRate rate) {
    return static_cast<uint64_t>(Wide{j} * rate.seconds * DotClockHz / (Wide{rate.refreshes} * RetraceDots));
}

// The refreshes that fall before beat k's instant: refreshes
// RefreshesBefore(k) to RefreshesBefore(k + 1) - 1 show beat k.
constexpr uint64_t RefreshesBefore(uint64_t k, RefreshRate rate) {
    const Wide numerator = Wide{k} * RetraceDots * rate.refreshes;
    const Wide denominator = Wide{DotClockHz} * rate.seconds;
    return static_cast<uint64_t>((numerator + denominator - 1) / denominator);
}

// The instant of refresh j rounded to the nearest unit of 1/perSecond s
// (halves up).
constexpr uint64_t RefreshNearest(uint64_t j, RefreshRate rate, uint64_t perSecond) {
    return static_cast<uint64_t>((Wide{j} * rate.seconds * perSecond + rate.refreshes / 2) / rate.refreshes);
}

// 50 Hz: refresh 1 (20 ms) still shows beat 1 (14.3 ms), refresh 2 (40 ms)
// shows beat 2 (28.5 ms); beat 3 (42.8 ms) is never shown.
static_assert(BeatAtRefresh(1, {50, 1}) == 1 && BeatAtRefresh(2, {50, 1}) == 2 && BeatAtRefresh(3, {50, 1}) == 4);
static_assert(RefreshesBefore(3, {50, 1}) == 3 && RefreshesBefore(4, {50, 1}) == 3);
static_assert(BeatOnScreen(14268, 1000000) == 0 && BeatOnScreen(14269, 1000000) == 1);
static_assert(RefreshNearest(3, {2997, 100}, 100) == 10);

}  // namespace pc
