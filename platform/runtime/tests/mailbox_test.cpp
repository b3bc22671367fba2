// The mailbox between the show and its screen: the key gate, the quit
// latch, the newest frame and the hold while nothing is shown.
#include "platform/runtime/mailbox.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/keyboard_ticks.h"

namespace {

struct GateCase {
    const char* name;
    std::vector<std::function<void(runtime::Mailbox&)>> steps;
    uint8_t esc;  // KeyTable[1] at the end
};

TEST(Mailbox, KeysReachTheTableOnlyWhileInstalledAndQuitHoldsEsc) {
    using M = runtime::Mailbox;
    auto install = [](M& m) { m.InstallKeys(); };
    auto restore = [](M& m) { m.RestoreKeys(); };
    auto press = [](M& m) { m.DeliverKey(0x01); };
    auto release = [](M& m) { m.DeliverKey(0x81); };
    auto quit = [](M& m) { m.RequestQuit(); };
    const std::vector<GateCase> cases = {
        {"press before install", {press, install}, 0},
        {"press while installed", {install, press}, 1},
        {"press and release", {install, press, release}, 0},
        {"release after restore keeps the last value", {install, press, restore, release}, 1},
        {"quit while installed", {install, quit}, 1},
        {"quit before install holds Esc from install on", {quit, install}, 1},
        {"a release after quit does not let go", {install, quit, press, release}, 1},
    };
    for (const GateCase& c : cases) {
        memset(KeyTable, 0, sizeof KeyTable);
        runtime::Mailbox mailbox;
        for (const auto& step : c.steps) step(mailbox);
        EXPECT_EQ(KeyTable[1], c.esc) << c.name;
    }
}

TEST(Mailbox, ExtendedPrefixAndCodeFollowTheTableRule) {
    memset(KeyTable, 0, sizeof KeyTable);
    KeyTable[0x60] = 1;
    runtime::Mailbox mailbox;
    mailbox.InstallKeys();
    mailbox.DeliverKey(0xE0);  // clears 0x60, as on the PC
    mailbox.DeliverKey(0x48);
    EXPECT_EQ(KeyTable[0x60], 0);
    EXPECT_EQ(KeyTable[0x48], 1);
    EXPECT_EQ(KeyTable[1], 0);
}

// A press and its release that reach the mailbox in one batch: the release
// waits until a frame's test of the key table has seen the press. The
// frame cycle's order: the step is taken, the frame presented, the table
// read. Batches apart keep the table rule as it is.
TEST(Mailbox, AReleaseInThePressBatchWaitsForAFrameToSeeThePress) {
    struct Step {
        char what;  // b: a batch of codes; s: step taken; p: presented; r: table read; q: quit
        std::vector<uint8_t> codes;
    };
    struct Case {
        const char* name;
        uint8_t key;
        std::vector<Step> steps;
        std::vector<uint8_t> reads;  // the key's entry at each read
    };
    const Step frame[] = {{'s', {}}, {'p', {}}, {'r', {}}};
    auto frames = [&](int n) {
        std::vector<Step> steps;
        for (int i = 0; i < n; ++i) steps.insert(steps.end(), frame, frame + 3);
        return steps;
    };
    auto join = [](std::vector<std::vector<Step>> parts) {
        std::vector<Step> steps;
        for (auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
        return steps;
    };
    const std::vector<Case> cases = {
        {"press and release in one batch", 1, join({{{'b', {0x01, 0x81}}}, frames(2)}), {1, 0}},
        {"press and release in separate batches: too short to see",
         1,
         join({{{'b', {0x01}}, {'b', {0x81}}}, frames(1)}),
         {0}},
        {"press, a frame, then the release", 1, join({{{'b', {0x01}}}, frames(1), {{'b', {0x81}}}, frames(1)}), {1, 0}},
        {"the batch comes after a test, before the next step",
         1,
         join({frames(1), {{'b', {0x01, 0x81}}}, frames(2)}),
         {0, 1, 0}},
        {"the batch comes between a present and its test",
         1,
         join({{{'s', {}}, {'p', {}}, {'b', {0x01, 0x81}}, {'r', {}}}, frames(2)}),
         {1, 1, 0}},
        {"pressed again before the frame: still held",
         1,
         join({{{'b', {0x01, 0x81}}, {'b', {0x01}}}, frames(2)}),
         {1, 1}},
        // each tap is seen by a test of its own
        {"two taps in one batch", 1, join({{{'b', {0x01, 0x81, 0x01, 0x81}}}, frames(3)}), {1, 1, 0}},
        // a later tap in batches of its own does not cut the first one short
        {"a second tap in later batches",
         1,
         join({{{'b', {0x01, 0x81}}, {'b', {0x01}}, {'b', {0x81}}}, frames(3)}),
         {1, 1, 0}},
        {"a release after quit does not let go", 1, join({{{'b', {0x01, 0x81}}, {'q', {}}}, frames(2)}), {1, 1}},
        {"an extended key with its prefix", 0x48, join({{{'b', {0xE0, 0x48, 0xE0, 0xC8}}}, frames(2)}), {1, 0}},
    };
    for (const Case& c : cases) {
        memset(KeyTable, 0, sizeof KeyTable);
        runtime::Mailbox mailbox;
        mailbox.InstallKeys();
        std::vector<uint8_t> reads;
        for (const Step& step : c.steps) {
            if (step.what == 'b') mailbox.DeliverKeys(step.codes.data(), step.codes.size());
            if (step.what == 's') mailbox.FrameStarted();
            if (step.what == 'p') mailbox.FramePresented();
            if (step.what == 'r') reads.push_back(KeyTable[c.key]);
            if (step.what == 'q') mailbox.RequestQuit();
        }
        EXPECT_EQ(reads, c.reads) << c.name;
    }
}

TEST(Mailbox, TakeFrameHandsOutOnlyTheNewestFrameOnce) {
    runtime::Mailbox mailbox;
    host::Palette palette;
    palette.Set(7, 63, 0, 0);
    static uint8_t a[64000], b[64000];
    memset(a, 1, sizeof a);
    memset(b, 2, sizeof b);
    static runtime::Snapshot shot;
    uint64_t seen = 0;
    EXPECT_FALSE(mailbox.TakeFrame(shot, seen));
    mailbox.Post(a, palette);
    mailbox.Post(b, palette);  // replaces a: a slow screen drops frames
    ASSERT_TRUE(mailbox.TakeFrame(shot, seen));
    EXPECT_EQ(shot.frame[0], 2);
    EXPECT_EQ(shot.frame[63999], 2);
    EXPECT_EQ(shot.palette.rgb[7], (host::Rgb{255, 0, 0}));
    EXPECT_FALSE(mailbox.TakeFrame(shot, seen));
}

}  // namespace

namespace {

// The show's thread waits while nothing is shown, until the screen shows
// again or a quit is asked for.
TEST(Mailbox, AHiddenScreenHoldsTheShowUntilShownOrQuit) {
    for (bool quit : {false, true}) {
        runtime::Mailbox mailbox;
        mailbox.SetHidden(true);
        std::atomic<bool> released{false};
        std::thread show([&] {
            mailbox.WaitWhileHidden();
            released.store(true);
        });
        for (int i = 0; i < 20 && !released.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(released.load()) << quit;
        if (quit)
            mailbox.RequestQuit();
        else
            mailbox.SetHidden(false);
        show.join();
        EXPECT_TRUE(released.load());
    }
}

}  // namespace
