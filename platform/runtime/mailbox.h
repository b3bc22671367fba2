// The mailbox between the show's thread, which calls the display and
// keyboard operations, and a screen (a window or a terminal), whose loop
// runs on the main thread: the mode the show asked for, the newest frame
// with the colour table it is to be shown in, the key gate and the quit
// latch. The show never waits for the screen except at a mode change; a
// frame the screen had no time for is replaced by the next one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/parts/key_batches.h"
#include "engine/frame.h"
#include "platform/parts/palette.h"
#include "platform/pc/pc_display.h"

namespace runtime {

using ::GraphicsMode;
using ::TextMode;

struct Snapshot {
    uint8_t frame[FrameBytes];
    vga::Palette palette;
};

class Mailbox {
public:
    // How the screen is woken when something arrives for it: wake(context)
    // from any thread; it makes the screen's loop look at the mailbox soon.
    // Set while a screen runs (none: null, and a mode change does not wait).
    void Attach(void (*wake)(void* context), void* context) {
        wake_ = wake;
        wakeContext_ = context;
    }
    void Detach() { Attach(nullptr, nullptr); }

    // ---- the show's side
    // Asks for a mode and waits until the screen has applied it.
    void SetMode(uint8_t mode);
    // The newest frame to show, with the colour table in force.
    void Post(const uint8_t* frame, const vga::Palette& palette);
    // Blocks while the screen shows nothing (minimised or hidden) and no
    // quit is asked for.
    void WaitWhileHidden();
    void SetShowDone();

    // ---- the screen's side
    uint8_t WantedMode();
    void ModeApplied(uint8_t mode);
    // Copies the newest frame if it is newer than seen; true then.
    bool TakeFrame(Snapshot& out, uint64_t& seen);
    void SetHidden(bool hidden);
    bool ShowDone();

    // ---- keys (any thread, not signal handlers: the screen is woken)
    // The keyboard routine is in force between these two.
    void InstallKeys();
    void RestoreKeys();
    // One set-1 byte from the keyboard, fed to the table while installed.
    void DeliverKey(uint8_t code) { DeliverKeys(&code, 1); }
    // The set-1 bytes that arrived together (one read of the terminal, one
    // pass over the window's events), through parts::KeyBatches: a release
    // whose press is in the same batch waits until a frame's test of the
    // table has seen the press.
    void DeliverKeys(const uint8_t* codes, size_t count);

    // ---- the frame cycle (the show's thread): a frame takes its step,
    // is presented, and then reads the table
    // The step is taken: the previous frame's test is over, so bytes held
    // back for a press that a presented frame has seen take effect.
    void FrameStarted();
    void FramePresented();
    // Esc counts as held from now on (window closed, Ctrl+C, SIGTERM...).
    void RequestQuit();

private:
    void WakeScreen();

    void (*wake_)(void*) = nullptr;
    void* wakeContext_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint8_t wantedMode_ = TextMode;
    uint8_t appliedMode_ = TextMode;
    Snapshot newest_{};
    uint64_t serial_ = 0;
    bool hidden_ = false;
    bool showDone_ = false;
    // Applies one byte to the table (the gate and the quit latch).
    void Apply(uint8_t code);
    void DropWaiting();

    std::atomic<bool> keysInstalled_{false};
    // the key bytes held back, under keysMutex_; anyWaiting_ spares the
    // frame cycle the lock while none are
    std::mutex keysMutex_;
    std::atomic<bool> anyWaiting_{false};
    parts::KeyBatches batches_;
    std::atomic<uint64_t> presents_{0};
    std::atomic<bool> quit_{false};
};

}  // namespace runtime
