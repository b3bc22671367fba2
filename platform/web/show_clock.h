// The page's model of the PC's two clocks, and how the retrace wait keeps
// to them when the only signal the browser gives is a display refresh
// (requestAnimationFrame) at whatever rate the screen runs: 60, 75, 144 Hz.
//
// Show time, in microseconds, is a free-running clock that starts with the
// program. Retrace beats and timer ticks fall on it as on the PC
// (platform/parts/pc_clocks.h). A beat counts as come once
// a display refresh has reached its time: on a 60 Hz screen some refreshes
// release two frames (the first is dropped, the newest is painted), on a
// 144 Hz screen some release none (the picture is held), and either way the
// show runs one frame per beat, as on the PC.
//
// Show time follows real time, except that one refresh advances it by at
// most MaxRefreshGapUs: a tab that was hidden (no refreshes, so the program
// sleeps) picks up where it stopped rather than racing through every beat
// it missed.
//
// Plain integers throughout so that the same arithmetic runs in the browser
// and in the tests; every time is at most about 89 days of show time.
#pragma once

#include <stdint.h>

#include "platform/parts/display_rate.h"
#include "platform/parts/pc_clocks.h"

namespace web {

constexpr uint64_t MicrosecondsPerSecond = 1000000;
constexpr int64_t MaxRefreshGapUs = 250000;  // about 17 beats

// The beats (ticks) whose instants lie in (0, us].
constexpr uint64_t BeatIndex(int64_t showUs) {
    return showUs <= 0 ? 0 : pc::BeatsBy(static_cast<uint64_t>(showUs), MicrosecondsPerSecond);
}
constexpr uint64_t TickIndex(int64_t showUs) {
    return showUs <= 0 ? 0 : pc::TicksBy(static_cast<uint64_t>(showUs), MicrosecondsPerSecond);
}
// The first whole microsecond at which beat k has begun.
constexpr int64_t BeatStart(uint64_t beat) { return static_cast<int64_t>(pc::BeatStart(beat, MicrosecondsPerSecond)); }

class ShowClock {
public:
    // Show time 0 is real time realUs.
    void Start(int64_t realUs) {
        anchorShow_ = 0;
        anchorReal_ = realUs;
        shownUntil_ = 0;
        lastRefreshReal_ = realUs;
    }

    // The program's time: it runs on with real time from the beat that
    // last released it (or from the start).
    int64_t Now(int64_t realUs) const {
        const int64_t since = realUs > anchorReal_ ? realUs - anchorReal_ : 0;
        return anchorShow_ + since;
    }

    // A display refresh at real time realUs.
    void Refresh(int64_t realUs) {
        int64_t gap = realUs - lastRefreshReal_;
        if (gap < 0) gap = 0;
        if (gap > MaxRefreshGapUs) gap = MaxRefreshGapUs;
        shownUntil_ += gap;
        lastRefreshReal_ = realUs;
    }

    // Whether the refreshes so far have reached the start of beat k: the
    // newest beat on screen (platform/parts/display_rate.h) is k or later.
    bool Reached(uint64_t beat) const {
        return pc::BeatOnScreen(static_cast<uint64_t>(shownUntil_), MicrosecondsPerSecond) >= beat;
    }

    // The program goes on at real time realUs from the start of beat k.
    void Release(uint64_t beat, int64_t realUs) {
        anchorShow_ = BeatStart(beat);
        anchorReal_ = realUs;
    }

    int64_t ShownUntil() const { return shownUntil_; }

private:
    int64_t anchorShow_ = 0;
    int64_t anchorReal_ = 0;
    int64_t shownUntil_ = 0;
    int64_t lastRefreshReal_ = 0;
};

// The retrace wait: returns at the start of the first beat after the call
// (a call at the very instant of a beat waits for the next one), sleeping
// through display refreshes until one reaches it. realNow() reads the real
// clock; nextRefresh() gives the browser its turn and returns the real
// time of the next display refresh. Returns the beat it released.
template <class RealNow, class NextRefresh>
uint64_t WaitForBeat(ShowClock& clock, RealNow realNow, NextRefresh nextRefresh) {
    const uint64_t beat = BeatIndex(clock.Now(realNow())) + 1;
    while (!clock.Reached(beat)) clock.Refresh(nextRefresh());
    clock.Release(beat, realNow());
    return beat;
}

}  // namespace web
