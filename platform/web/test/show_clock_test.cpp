#include "platform/web/show_clock.h"

#include "platform/parts/pacing.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <vector>

namespace {

using web::BeatIndex;
using web::BeatStart;
using web::TickIndex;

TEST(WebShowClockRates, BeatsAndTicksKeepThePcsRates) {
    // 25175 beats of 800 x 449 dots at 25.175 MHz take exactly 359.2 s;
    // 1193182 ticks of 65536 timer counts take exactly 65536 s
    EXPECT_EQ(BeatIndex(359200000), 25175u);
    EXPECT_EQ(BeatIndex(359200000 - 1), 25174u);
    EXPECT_EQ(TickIndex(65536000000), 1193182u);
    EXPECT_EQ(TickIndex(65536000000 - 1), 1193181u);
    EXPECT_EQ(BeatIndex(1000000), 70u);  // 70.086 a second
    EXPECT_EQ(TickIndex(1000000), 18u);  // 18.2065 a second
    EXPECT_EQ(BeatIndex(0), 0u);
    EXPECT_EQ(BeatIndex(-5), 0u);
}

TEST(WebShowClockRates, BeatStartIsTheFirstMicrosecondOfItsBeat) {
    for (uint64_t beat = 1; beat < 200000; beat += 7) {
        ASSERT_EQ(BeatIndex(BeatStart(beat)), beat) << beat;
        ASSERT_EQ(BeatIndex(BeatStart(beat) - 1), beat - 1) << beat;
    }
}

// The frame cycle against a simulated browser: each frame takes its tick
// step, works for workUs of real time, then waits for the retrace, which
// sleeps until display refreshes (every refreshUs, from real time 0) reach
// the next beat. Refreshes stop for hiddenUs from hiddenFromUs on, as in a
// hidden tab.
struct ShowRun {
    std::vector<uint64_t> beats;      // the beat that released each frame
    std::vector<int64_t> releasedAt;  // its real time
    std::vector<uint32_t> steps;      // each frame's step
    std::vector<int> framesPerRefresh;
};

struct Timing {
    double refreshHz;
    int64_t workUs;
    int64_t hiddenFromUs = -1;
    int64_t hiddenUs = 0;
};

ShowRun Simulate(const Timing& timing, int64_t seconds) {
    ShowRun run;
    int64_t now = 0;
    int64_t refreshes = 0;
    web::ShowClock clock;
    pacing::TickStep ticks(0);
    clock.Start(now);
    ticks.ResetAt(1, TickIndex(clock.Now(now)));
    auto realNow = [&] { return now; };
    auto nextRefresh = [&] {
        int64_t next;
        do {
            ++refreshes;
            next = static_cast<int64_t>(static_cast<double>(refreshes) * 1e6 / timing.refreshHz);
        } while (
            next < now ||
            (timing.hiddenFromUs >= 0 && next >= timing.hiddenFromUs && next < timing.hiddenFromUs + timing.hiddenUs));
        now = next;
        run.framesPerRefresh.push_back(0);
        return now;
    };
    while (now < seconds * 1000000) {
        run.steps.push_back(ticks.TakeAt(TickIndex(clock.Now(now))));
        now += timing.workUs;
        const uint64_t beat = web::WaitForBeat(clock, realNow, nextRefresh);
        run.beats.push_back(beat);
        run.releasedAt.push_back(now);
        if (!run.framesPerRefresh.empty()) ++run.framesPerRefresh.back();
    }
    return run;
}

class WebDisplayRate : public testing::TestWithParam<double> {};

TEST_P(WebDisplayRate, EveryBeatShowsOneFrameAtThePcsPace) {
    const double hz = GetParam();
    const ShowRun run = Simulate({hz, 1500}, 10);
    // one frame per beat, none skipped or repeated, whatever the screen's rate
    for (size_t i = 0; i < run.beats.size(); ++i) ASSERT_EQ(run.beats[i], i + 1) << "frame " << i + 1;
    const int64_t refreshUs = static_cast<int64_t>(1e6 / hz) + 1;
    for (size_t i = 0; i < run.beats.size(); ++i) {
        // never before its beat, and at the first refresh that reaches it
        ASSERT_GE(run.releasedAt[i], BeatStart(run.beats[i])) << "frame " << i + 1;
        ASSERT_LT(run.releasedAt[i], BeatStart(run.beats[i]) + refreshUs + 1500) << "frame " << i + 1;
    }
    // the show advances by the frames and the ticks of the PC's clocks:
    // the last step was taken as the next-to-last beat released it
    uint64_t steps = 0;
    for (uint32_t s : run.steps) steps += s;
    const size_t frames = run.beats.size();
    EXPECT_EQ(steps, frames + TickIndex(BeatStart(run.beats[frames - 2])));
    EXPECT_NEAR(static_cast<double>(run.beats.size()), 700.86, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Screens, WebDisplayRate, testing::Values(30.0, 60.0, 70.086, 75.0, 144.0, 240.0));

TEST(WebRetraceWait, ASixtyHertzScreenDropsFramesAndA144HertzOneHoldsThem) {
    const ShowRun slow = Simulate({60.0, 1500}, 5);
    const ShowRun fast = Simulate({144.0, 1500}, 5);
    int doubled = 0, held = 0;
    for (int n : slow.framesPerRefresh) {
        EXPECT_LE(n, 2);
        doubled += n == 2;
    }
    for (int n : fast.framesPerRefresh) {
        EXPECT_LE(n, 1);
        held += n == 0;
    }
    // 70.086 - 60 frames a second are dropped, 144 - 70.086 refreshes hold
    EXPECT_NEAR(doubled, 5 * 10.086, 3);
    EXPECT_NEAR(held, 5 * 73.914, 3);
}

TEST(WebRetraceWait, AFrameLongerThanABeatWaitsForTheNextBeatAfterIt) {
    // 20 ms of work: the beat after the call is always the second one on
    const ShowRun run = Simulate({60.0, 20000}, 5);
    for (size_t i = 1; i < run.beats.size(); ++i) ASSERT_EQ(run.beats[i], run.beats[i - 1] + 2) << "frame " << i + 1;
    // and each frame's step has counted the ticks of its 28.5 ms
    uint64_t steps = 0;
    for (uint32_t s : run.steps) steps += s;
    EXPECT_NEAR(static_cast<double>(steps - run.steps.size()), 5 * 18.2065, 2);
}

TEST(WebRetraceWait, AHiddenTabResumesWhereItStopped) {
    // no refreshes from 2 s to 32 s: the program sleeps throughout
    const ShowRun run = Simulate({60.0, 1500, 2000000, 30000000}, 40);
    for (size_t i = 0; i < run.beats.size(); ++i) ASSERT_EQ(run.beats[i], i + 1);
    size_t firstAfter = 0;
    while (run.releasedAt[firstAfter] < 32000000) ++firstAfter;
    // the show goes on as if the 30 s had been one capped refresh gap
    EXPECT_NEAR(static_cast<double>(run.beats.size()), (10 + web::MaxRefreshGapUs / 1e6) * 70.086, 3);
    // the first refresh after it catches up at most the capped gap, not 30 s
    int most = 0;
    for (int n : run.framesPerRefresh) most = std::max(most, n);
    EXPECT_LE(most, 1 + static_cast<int>(web::MaxRefreshGapUs / BeatStart(1)));
    for (size_t i = 0; i < run.steps.size(); ++i) ASSERT_LE(run.steps[i], 3u) << "frame " << i + 1;
    EXPECT_GT(firstAfter, 0u);
}

}  // namespace
