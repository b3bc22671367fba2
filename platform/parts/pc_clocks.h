// The PC's two clocks, the one place their constants live: the VGA's
// vertical retrace in the 320 x 200 mode (a 25.175 MHz dot clock over
// 800 x 449 dots: 70.086 beats a second) and the timer tick (1193182 /
// 65536: 18.2065 a second). Every host that keeps the PC's pace (the
// window and terminal, the web page, the headless realtime ticks, the
// pictures' delays) counts beats and ticks with these functions.
//
// Beat k falls k * 359200 / 25175000 s after the origin, tick j at
// j * 65536 / 1193182 s. Times are whole units of 1/perSecond s (10^9 for
// nanoseconds, 10^6 for microseconds, 100 for a GIF's hundredths); the
// arithmetic is exact in 128 bits, so any 64-bit time is counted right:
// the compiler's unsigned __int128 where it has one, else two 64-bit
// halves that compute the same (32-bit processors).
#pragma once

#include <stdint.h>

#include "platform/parts/two_halves.h"

namespace pc {

constexpr uint64_t DotClockHz = 25175000u;
constexpr uint64_t RetraceDots = 800u * 449u;
constexpr uint64_t TimerHz = 1193182u;
constexpr uint64_t TimerDivisor = 65536u;

#if defined(__SIZEOF_INT128__)
using Wide = unsigned __int128;
#else
using Wide = TwoHalves;
#endif

// Beats whose instants lie in (0, t].
constexpr uint64_t BeatsBy(uint64_t t, uint64_t perSecond) {
    return static_cast<uint64_t>(Wide{t} * DotClockHz / (Wide{RetraceDots} * perSecond));
}

// Ticks whose instants lie in (0, t].
constexpr uint64_t TicksBy(uint64_t t, uint64_t perSecond) {
    return static_cast<uint64_t>(Wide{t} * TimerHz / (Wide{TimerDivisor} * perSecond));
}

// The first whole unit at which beat k has begun (its instant rounded up).
constexpr uint64_t BeatStart(uint64_t k, uint64_t perSecond) {
    return static_cast<uint64_t>((Wide{k} * RetraceDots * perSecond + DotClockHz - 1) / DotClockHz);
}

// The instant of beat k rounded to the nearest unit (halves up).
constexpr uint64_t BeatNearest(uint64_t k, uint64_t perSecond) {
    return static_cast<uint64_t>((Wide{k} * RetraceDots * perSecond + DotClockHz / 2) / DotClockHz);
}

// Ticks that have fallen by the instant of beat k (a tick that falls on
// the beat's instant counts).
constexpr uint64_t TicksByBeat(uint64_t k) {
    return static_cast<uint64_t>(Wide{k} * RetraceDots * TimerHz / (Wide{DotClockHz} * TimerDivisor));
}

static_assert(BeatsBy(359200, 25175000) == 1 && BeatsBy(359199, 25175000) == 0);
static_assert(BeatStart(25175, 1000000) == 359200000);  // 25175 beats take 359.2 s
static_assert(TicksBy(65536, 1193182) == 1 && TicksBy(65535, 1193182) == 0);

}  // namespace pc
