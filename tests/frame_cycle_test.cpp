// The frame cycle: one frame at least, the Esc test after the present,
// how wave phase and turn angle advance with the steps and wrap, and that
// a short Esc between two tests or any other key changes nothing.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/driver.h"
#include "platform/keyboard_ticks.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/frame_records.h"

namespace {

using quavers_test::PreparedMachine;

uint32_t Presents() {
    uint32_t n = 0;
    for (const headless::Event& e : headless::LastMachine().events) n += e.call == headless::Call::PresentFrame;
    return n;
}

// With Esc already down before the first frame, the loop still shows exactly one frame; that
// frame's step of 1 moves the phase to 1 and the angle to 8.
TEST_F(PreparedMachine, EscHeldBeforeTheLoopShowsExactlyOneFrame) {
    StartUp();
    KeyboardByte(0x01);
    RunFrames();
    EXPECT_EQ(Presents(), 1u);
    EXPECT_EQ(driverState.wavePhase, 1);
    EXPECT_EQ(driverState.angleY, 8);
}

// One single-frame case: the state written before the frame, the tick count that fixes the frame's
// step as (1 + ticks) % 256, and the state expected after it.
struct StateCase {
    const char* what;
    int16_t angleY;
    uint8_t wavePhase;
    uint32_t ticks;  // before the one frame
    int16_t angleAfter;
    uint8_t phaseAfter;
};

class OneFrame : public PreparedMachine, public ::testing::WithParamInterface<StateCase> {};

TEST_P(OneFrame, Advances) {
    const StateCase& c = GetParam();
    script.ticks = {c.ticks};
    StartUp();
    // Written between StartUp and RunFrames so that the one frame starts from these values.
    driverState.angleY = c.angleY;
    driverState.wavePhase = c.wavePhase;
    KeyboardByte(0x01);
    RunFrames();
    EXPECT_EQ(driverState.angleY, c.angleAfter) << c.what;
    EXPECT_EQ(driverState.wavePhase, c.phaseAfter) << c.what;
}

// Worked cases: ticks 254 give step 255, so the angle becomes (1023 + 2040) & 1023 = 1015 and the
// phase 255; ticks 255 give step 0 and change nothing; ticks 256 wrap to step 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneFrame,
    ::testing::Values(StateCase{"step 3", 0, 0, 2, 24, 3}, StateCase{"angle wraps: 1020 + 8 = 4", 1020, 0, 0, 4, 1},
                      StateCase{"largest step from the largest angle", 1023, 0, 254, (1023 + 8 * 255) & 1023, 255},
                      StateCase{"phase wraps 255 -> 0", 0, 255, 0, 8, 0},
                      StateCase{"step 0 leaves both", 700, 77, 255, 700, 77},
                      StateCase{"256 ticks are step 1", 0, 10, 256, 8, 11}));

// Frame n shows wavePhase = s(1) + ... + s(n) mod 256 and angleY =
// 8 (s(1) + ... + s(n - 1)) mod 1024: the phase advances before the
// picture, the angle after it.
TEST(FrameCycle, PhaseBeforeAndAngleAfterThePicture) {
    std::mt19937 random(99);
    std::vector<uint32_t> ticks(400);
    // About one draw in three gives up to 599 ticks, which reaches step 0 at 255 and wraps above
    // it; the other draws give 0 to 2 ticks, which are steps 1 to 3.
    for (uint32_t& t : ticks) t = random() % 3 == 0 ? random() % 600 : random() % 3;
    quavers_test::Replay replay;
    replay.Run(ticks);
    ASSERT_EQ(replay.exitCode, 0);
    ASSERT_EQ(replay.records.size(), ticks.size());
    uint32_t sum = 0;
    for (size_t n = 0; n < ticks.size(); ++n) {
        // For example, 300 ticks give step 45 and 255 ticks give step 0.
        const uint32_t step = (1 + ticks[n]) % 256;
        const quavers_test::FrameRecord& r = replay.records[n];
        ASSERT_EQ(r.frameStep, step) << "frame " << n + 1;
        // The angle is checked before this frame's step is added, because the picture shows the
        // angle reached by the frames before it; the cast matches the int16_t field.
        ASSERT_EQ(r.angleY, static_cast<int16_t>(8 * sum % 1024)) << "frame " << n + 1;
        sum += step;
        ASSERT_EQ(r.wavePhase, sum % 256) << "frame " << n + 1;
    }
}

struct KeyHook {
    uint32_t frame;
    std::vector<uint8_t> bytes;  // delivered while that frame is presented
};

// Present hook: it ignores its first two arguments and feeds the scan-code bytes in order only
// while the hooked frame number is being presented.
void DeliverKeys(const uint8_t*, const uint8_t (*)[3], uint32_t frame, void* user) {
    const KeyHook& hook = *static_cast<const KeyHook*>(user);
    if (frame == hook.frame)
        for (uint8_t b : hook.bytes) KeyboardByte(b);
}

struct KeyCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t framesShown;  // of 6 scripted
};

class KeysDuringFrame3 : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeysDuringFrame3, FramesShown) {
    const KeyCase& c = GetParam();
    // The keys go in during the third of six zero-tick frames, so an Esc still held when the loop
    // tests after that present stops the show at three frames.
    KeyHook hook{3, c.bytes};
    headless::Hooks hooks;
    hooks.present = DeliverKeys;
    hooks.user = &hook;
    headless::Script script;
    script.ticks = std::vector<uint32_t>(6, 0);
    ASSERT_EQ(headless::Run(script, hooks), 0);
    // Presents reads the machine that headless::Run just used.
    EXPECT_EQ(Presents(), c.framesShown) << c.what;
}

// A release (0x81) before the test hides the Esc; 0x01 after an 0xE0 prefix still ends the show,
// and an 0xE0 after the Esc leaves it held.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeysDuringFrame3,
    ::testing::Values(KeyCase{"Esc held ends the show after this frame", {0x01}, 3},
                      KeyCase{"Esc pressed and released between two tests is not seen", {0x01, 0x81}, 6},
                      KeyCase{"other keys held do nothing", {0x1C, 0x39, 0x02, 0x00, 0x7F, 0x60}, 6},
                      KeyCase{"an extended key with Esc's code after a prefix ends it", {0xE0, 0x01}, 3},
                      KeyCase{"Esc then a prefix that clears 0x60 only", {0x01, 0xE0}, 3},
                      KeyCase{"repeated Esc, then released", {0x01, 0x01, 0x01, 0x81}, 6}));

}  // namespace
