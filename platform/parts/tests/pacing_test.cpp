// The emulated retrace and the free-running tick clock, driven by made-up
// times in nanoseconds.
#include "platform/parts/pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pacing::BeatTime;
using pacing::Retrace;
using pacing::TicksBy;
using pacing::TickStep;

// One tick period is 65536 / 1193182 s.
int64_t TickInstant(uint64_t j) {
    return static_cast<int64_t>(static_cast<uint64_t>((pc::Wide{j} * 65536u * 1000000000u + 1193181u) / 1193182u));
}

TEST(TickClock, CountsTickInstantsOnAFixedGrid) {
    EXPECT_EQ(TicksBy(0), 0u);
    EXPECT_EQ(TicksBy(TickInstant(1) - 1), 0u);
    EXPECT_EQ(TicksBy(TickInstant(1)), 1u);
    EXPECT_EQ(TicksBy(1000000000), 18u);  // 18.2065 ticks in the first second
    EXPECT_EQ(TicksBy(65536LL * 1000000000), 1193182u);
}

struct StepCase {
    const char* name;
    int64_t reset;               // time of ResetTickStep(1)
    std::vector<int64_t> takes;  // times of TakeTickStep
    std::vector<uint8_t> steps;
};

TEST(TickStep, StepIsOnePlusTheTicksSinceTheLastClaim) {
    const int64_t p = TickInstant(1);
    const std::vector<StepCase> cases = {
        {"no tick between two takes", 10, {20, 30}, {1, 1}},
        {"one tick", 0, {p}, {2}},
        // free-running: the restart does not move the grid, so a span of
        // 0.2 periods across a tick instant holds that tick
        {"restart just before a tick", p * 9 / 10, {p * 11 / 10}, {2}},
        {"restart just after a tick", p * 11 / 10, {p * 19 / 10}, {1}},
        {"255 ticks wrap the step to 0", 0, {TickInstant(255)}, {0}},
        {"256 ticks give 1", 0, {TickInstant(256)}, {1}},
        {"ticks before the restart are dropped", TickInstant(40), {TickInstant(41)}, {2}},
        {"a take with an older time than the last claim finds none", 0, {TickInstant(5), TickInstant(3)}, {6, 1}},
    };
    for (const StepCase& c : cases) {
        TickStep ticks(0);
        ticks.Reset(1, c.reset);
        std::vector<uint8_t> steps;
        for (int64_t t : c.takes) steps.push_back(ticks.Take(t));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(TickStep, EveryTickLandsInExactlyOneStepOverLongIrregularRuns) {
    // 65536 s hold exactly 1193182 ticks; takes at irregular times, some
    // far apart (but under 255 ticks), must add up to that exactly.
    const int64_t origin = 123456789;
    TickStep ticks(origin);
    ticks.Reset(1, origin);
    const int64_t end = origin + 65536LL * 1000000000;
    uint64_t sum = 0, takes = 0, state = 12345;
    for (int64_t t = origin; t < end;) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        t += static_cast<int64_t>((state >> 33) % 9000000000u) + 1;  // up to 9 s
        if (t > end) t = end;
        sum += static_cast<uint8_t>(ticks.Take(t) - 1);
        ++takes;
    }
    EXPECT_GT(takes, 10000u);
    EXPECT_EQ(sum, 1193182u);
}

TEST(Retrace, BeatsComeAt70Point086PerSecond) {
    EXPECT_EQ(BeatTime(0), 0);
    EXPECT_EQ(BeatTime(1), 14268124);  // 359200 / 25175000 s = 14268123.14 ns, rounded up
    EXPECT_EQ(BeatTime(25175000), 359200LL * 1000000000);
    EXPECT_EQ(pacing::BeatsBy(1000000000), 70u);
    EXPECT_EQ(pacing::BeatsBy(359200LL * 1000000000), 25175000u);
}

TEST(Retrace, ReturnsAtTheNextBeatNeverTwiceAtOneAndSkipsMissedOnes) {
    const int64_t origin = 5000;
    struct Call {
        int64_t now;
        int64_t returns;  // beat time after the origin
    };
    const std::vector<Call> calls = {
        {origin, BeatTime(1)},                      // between beats: the next one
        {origin + BeatTime(1), BeatTime(2)},        // at a beat: the following one
        {origin + BeatTime(1) + 1, BeatTime(3)},    // a fast caller: never the same beat twice
        {origin + BeatTime(10) + 7, BeatTime(11)},  // a late caller skips the beats it missed
        {origin + BeatTime(11) - 1, BeatTime(12)},  // still waiting for beat 11's return: beat 12
    };
    Retrace retrace(origin);
    for (const Call& call : calls) EXPECT_EQ(retrace.NextBeat(call.now), origin + call.returns) << call.now;
}

TEST(Retrace, AFrameLoopThatKeepsUpShowsOneFramePerBeat) {
    // a loop that takes 3 ms per frame: over 10 s it returns 700 or 701
    // times and the step sum is frames + ticks, about 88.3 a second
    Retrace retrace(0);
    TickStep ticks(0);
    ticks.Reset(1, 0);
    int64_t now = 0;
    uint64_t frames = 0, steps = 0;
    while (now < 10000000000LL) {
        steps += ticks.Take(now);
        now += 3000000;
        now = retrace.NextBeat(now);
        ++frames;
    }
    EXPECT_GE(frames, 700u);
    EXPECT_LE(frames, 702u);
    EXPECT_NEAR(static_cast<double>(steps) / 10.0, 70.086 + 18.2065, 0.3);
}

}  // namespace
