/*
 * Implements the show's display, keyboard and tick operations over one process-wide ShowState,
 * which Begin installs and every operation dereferences, so Begin must come first. Run puts
 * RunProgram on its own thread, an optional quit timer on another, and the screen's loop on the
 * calling thread. Frames, palettes and modes reach the screen only through the mailbox, and
 * text-mode output goes through the text output to writeOutput.
 */
#include "platform/native/screen/show_operations.h"

#include <string.h>

#include <string>
#include <thread>

#include "driver/driver.h"
#include "platform/display.h"
#include "platform/keyboard_ticks.h"

namespace screen {

namespace {
// Null until Begin; an operation called before it dereferences null.
ShowState* state = nullptr;
}  // namespace

void ShowState::Begin(host::ColourDepth colours, void (*write)(const char*, size_t)) {
    // One origin for the retrace and the ticks, so both count from the same instant.
    const int64_t origin = pacing::MonotonicNow();
    retrace = std::make_unique<pacing::Retrace>(origin);
    ticks = std::make_unique<pacing::TickStep>(origin);
    palette.SetDefaults();
    // Painting is on for every depth but None.
    text = std::make_unique<host::TextOutput>(palette, colours != host::ColourDepth::None, colours);
    writeOutput = write;
    state = this;
}

int ShowState::Run(Screen& screen, double quitAfterSeconds) {
    // Attached before the threads start, so every Wake from the show or the timer reaches this
    // screen.
    mailbox.Attach(&screen);
    int exitCode = 0;
    std::thread show([&] {
        exitCode = RunProgram();
        // Setting done after RunProgram returns is what lets screen.Run return.
        mailbox.SetShowDone();
    });
    std::thread timer;
    std::atomic<bool> timerStop{false};
    if (quitAfterSeconds > 0)
        timer = std::thread([&] {
            // With 2.5 seconds, end is 2,500,000,000 ns ahead; the loop wakes every 20 ms, so
            // timerStop ends it within about 20 ms. Either way the quit request follows.
            const int64_t end = pacing::MonotonicNow() + static_cast<int64_t>(quitAfterSeconds * 1e9);
            while (!timerStop.load() && pacing::MonotonicNow() < end)
                pacing::SleepUntil(pacing::MonotonicNow() + 20000000);
            mailbox.RequestQuit();
        });
    screen.Run();
    show.join();
    timerStop.store(true);
    if (timer.joinable()) timer.join();
    // Detached only after the show has joined; from here SetMode no longer waits.
    mailbox.Attach(nullptr);
    // Flushed first so its last bytes are in pending before the final write.
    text->Flush();
    WritePendingText();
    return exitCode;
}

void ShowState::WritePendingText() {
    std::string& pending = text->pending();
    writeOutput(pending.data(), pending.size());
    pending.clear();
}

// Nanoseconds to seconds: a last frame 1,500,000,000 ns after the reset gives 1.5.
double ShowState::ShowSeconds() const { return static_cast<double>(lastFrameTime.load() - resetTime) / 1e9; }

}  // namespace screen

using screen::state;

// ---- display ------------------------------------------------------------

void SetVideoMode(uint8_t mode) {
    state->mode = mode;
    // Each mode change starts from the default palette and forgets the last picture, so a palette
    // change in the new mode does not repost a frame from the old one.
    state->palette.SetDefaults();
    state->framePosted = false;
    if (mode == screen::TextMode) state->text->Clear();
    state->mailbox.SetMode(mode);
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    state->palette.Set(index, red, green, blue);
    if (state->mode == screen::GraphicsMode) {
        // a change shows at once on the picture already on the screen
        if (state->framePosted) state->mailbox.Post(state->lastFrame, state->palette);
    } else {
        state->text->PaletteChanged();
    }
}

void WaitVerticalRetrace() {
    state->mailbox.WaitWhileHidden();
    state->retrace->Wait();
}

void PresentFrame(const uint8_t* frame) {
    // The copy lets SetDacEntry repost the picture with a changed palette.
    memcpy(state->lastFrame, frame, sizeof state->lastFrame);
    state->framePosted = true;
    state->mailbox.Post(frame, state->palette);
    // Counted after the post, so a key held back in the mailbox is released only at a frame start
    // after this picture.
    state->mailbox.FramePresented();
    state->frames.fetch_add(1, std::memory_order_relaxed);
    state->lastFrameTime.store(pacing::MonotonicNow());
}

void ClearFrame(uint8_t* frame) { memset(frame, 0, FrameBytes); }

void WriteTextLine(const char* text) {
    state->text->WriteLine(text);
    // Each line goes out as soon as it is written.
    state->WritePendingText();
}

void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute) {
    state->text->SetAttribute(column, row, attribute);
}

// ---- keyboard and ticks --------------------------------------------------

void InstallKeyboardHandler() { state->mailbox.InstallKeys(); }

void RestoreKeyboardHandler() { state->mailbox.RestoreKeys(); }

void ResetTickStep(uint8_t minimum) {
    state->resetTime = pacing::MonotonicNow();
    state->ticks->Reset(minimum, state->resetTime);
}

uint8_t TakeTickStep() {
    // Before the step is taken, held keys whose press a frame has shown are released.
    state->mailbox.FrameStarted();
    const uint8_t step = state->ticks->Take(pacing::MonotonicNow());
    state->steps.fetch_add(step, std::memory_order_relaxed);
    return step;
}
