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

#include "platform/parts/tests/support/key_scripts.h"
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

// The mailbox, installed, against the key scripts of parts::KeyBatches: the
// bytes of a batch reach it in one DeliverKeys.
struct InstalledMailbox {
    runtime::Mailbox mailbox;
    std::vector<uint8_t> batch;

    InstalledMailbox() { mailbox.InstallKeys(); }
    void Byte(uint8_t b) { batch.push_back(b); }
    void EndBatch() {
        mailbox.DeliverKeys(batch.data(), batch.size());
        batch.clear();
    }
    void Step() { mailbox.FrameStarted(); }
    void Present() { mailbox.FramePresented(); }
    void Quit() { mailbox.RequestQuit(); }
    int Read(uint8_t key) {
        EXPECT_TRUE(batch.empty()) << "bytes read before their batch ended";
        return KeyTable[key];
    }
};

TEST(Mailbox, AReleaseInThePressBatchWaitsForAFrameToSeeThePress) {
    for (const keyscripts::Case& c : keyscripts::Cases()) {
        memset(KeyTable, 0, sizeof KeyTable);
        InstalledMailbox target;
        EXPECT_EQ(keyscripts::Run(c, target), c.reads) << c.name;
    }
}

TEST(Mailbox, TakeFrameHandsOutOnlyTheNewestFrameOnce) {
    runtime::Mailbox mailbox;
    vga::Palette palette;
    palette.Set(7, 63, 0, 0);
    static uint8_t a[FrameBytes], b[FrameBytes];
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
    EXPECT_EQ(shot.palette.rgb[7], (vga::Rgb{255, 0, 0}));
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
