/*
 * Implements the flat heap, display, keyboard and tick operations the program calls, all through
 * the one ShowState that Begin makes. Display calls update the PC model and the palette first,
 * then hand modes and frames to the mailbox; SetVideoMode blocks until the screen applies the
 * mode. In each frame, TakeTickStep opens the key cycle and PresentFrame closes it, and both feed
 * the counters ReadStats reads. Run runs the show's thread, an optional quit timer and the
 * screen's loop, then joins them and flushes the text. GetMem ends the process with run-time error
 * 203 when allocation fails.
 */
#include "platform/runtime/show.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>

#include "driver/driver.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"

namespace runtime {

namespace {
ShowState* state = nullptr;
}  // namespace

ShowState& Begin(host::ColourDepth colours, Host host) {
    // Created on the first call only and never freed, so a later Begin reuses it.
    static ShowState* storage = new ShowState;
    state = storage;
    const int64_t origin = pacing::MonotonicNow();
    state->retrace = std::make_unique<pacing::Retrace>(origin);
    // The retrace and the tick step share one origin.
    state->ticks = std::make_unique<pacing::TickStep>(origin);
    state->pc.PowerOn();
    // The palette is taken from the DAC as PowerOn left it, so the first post has colours.
    state->palette.Load(state->pc.palette);
    state->text =
        std::make_unique<host::TextOutput>(state->pc.text, state->palette, colours != host::ColourDepth::None, colours);
    state->host = std::move(host);
    return *state;
}

ShowState& Show() { return *state; }

int ShowState::Run(Screen& screen, const Options& options) {
    const double quitAfterSeconds = options.quitAfterSeconds;
    holdFrame = options.holdFrame;
    Board = options.board;
    mailbox.Attach([](void* shown) { static_cast<Screen*>(shown)->Wake(); }, &screen);
    int exitCode = 0;
    // exitCode is read only after the join. SetShowDone lets the screen's loop return.
    std::thread show([&] {
        exitCode = RunProgram();
        mailbox.SetShowDone();
    });
    std::thread timer;
    std::atomic<bool> timerStop{false};
    if (quitAfterSeconds > 0)
        timer = std::thread([&] {
            const int64_t end = pacing::MonotonicNow() + static_cast<int64_t>(quitAfterSeconds * 1e9);
            // The timer polls every 20 ms so that timerStop takes effect soon.
            while (!timerStop.load() && pacing::MonotonicNow() < end)
                pacing::SleepUntil(pacing::MonotonicNow() + 20000000);
            mailbox.RequestQuit();
        });
    screen.Run();
    show.join();
    timerStop.store(true);
    if (timer.joinable()) timer.join();
    // Detached after the joins, so no wake outlives the screen.
    mailbox.Detach();
    text->Flush();
    WritePendingText();
    return exitCode;
}

void ShowState::WritePendingText() {
    std::string& pending = text->pending();
    host.write(pending.data(), pending.size());
    pending.clear();
}

Stats ShowState::ReadStats() const {
    Stats stats;
    stats.frames = frames.load();
    stats.steps = steps.load();
    stats.seconds = static_cast<double>(lastFrameTime.load() - resetTime) / 1e9;
    stats.cpuSeconds = CpuSeconds();
    return stats;
}

void* AllocateOrHalt(uint16_t bytes, void* (*allocate)(size_t), const Host& host) {
    // Every call is counted, including successful ones, so the error line names the failing
    // request by its order. For example, a failed third call of 100 bytes gives
    // FormatRunError(line, 203, 3, 100).
    static uint16_t requests = 0;
    ++requests;
    void* block = allocate(bytes);
    if (block) return block;
    // The location names the request: its number and its size.
    char line[RunErrorLineSize];
    const size_t n = FormatRunError(line, 203, requests, bytes);
    // Earlier stdio output is flushed so it comes before the error line.
    fflush(stdout);
    host.write(line, n);
    host.exit(203);
    abort();  // an exit that returned
}

}  // namespace runtime

using runtime::state;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) { return runtime::AllocateOrHalt(bytes, malloc, state->host); }

void FreeMem(void* block, uint16_t) { free(block); }

// ---- display ------------------------------------------------------------

namespace {
// The picture on the screen is held at the frame asked for (tests only).
bool Held() { return state->holdFrame != 0 && state->frames.load(std::memory_order_relaxed) >= state->holdFrame; }
}  // namespace

void SetVideoMode(uint8_t mode) {
    state->pc.SetMode(mode);
    // Reloaded from the DAC as the PC's SetMode left it. framePosted is cleared so DAC writes
    // before the first frame in the new mode post nothing.
    state->palette.Load(state->pc.palette);
    state->framePosted = false;
    if (mode == runtime::TextMode) state->text->Clear();
    state->mailbox.SetMode(mode);
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    state->pc.SetDacEntry(index, red, green, blue);
    state->palette.Set(index, red, green, blue);
    // In the graphics mode, the last presented frame is reposted with the new colours. In the text
    // mode, the text output repaints instead.
    if (state->pc.videoMode == runtime::GraphicsMode) {
        // a change shows at once on the picture already on the screen
        if (state->framePosted && !Held()) state->mailbox.Post(state->pc.display, state->palette);
    } else {
        state->text->PaletteChanged();
    }
}

void WaitVerticalRetrace() {
    state->mailbox.WaitWhileHidden();
    state->retrace->Wait();
}

void PresentFrame(const uint8_t* frame) {
    state->pc.Present(frame);
    state->framePosted = true;
    // Held is checked before the frame is counted. With holdFrame 3, frames 1 to 3 are posted and
    // later ones are not.
    if (!Held()) state->mailbox.Post(frame, state->palette);
    state->mailbox.FramePresented();
    state->frames.fetch_add(1, std::memory_order_relaxed);
    state->lastFrameTime.store(pacing::MonotonicNow());
}

// Frames are FrameBytes long, and index 0 is black only as far as the palette makes it so.
void ClearFrame(uint8_t* frame) { memset(frame, 0, FrameBytes); }

void WriteTextLine(const char* text) {
    state->text->WriteLine(text);
    state->WritePendingText();
}

void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute) {
    state->text->SetAttribute(column, row, attribute);
}

// ---- keyboard and ticks --------------------------------------------------

void InstallKeyboardHandler() { state->mailbox.InstallKeys(); }

void RestoreKeyboardHandler() { state->mailbox.RestoreKeys(); }

void ResetTickStep(uint8_t minimum) {
    // resetTime starts the seconds in Stats. leastStep is the step every frame takes while
    // holdFrame is set.
    state->resetTime = pacing::MonotonicNow();
    state->leastStep = minimum;
    state->ticks->Reset(minimum, state->resetTime);
}

uint8_t TakeTickStep() {
    // FrameStarted runs before the step is taken, so releases held back for a press that a
    // presented frame has seen take effect now.
    state->mailbox.FrameStarted();
    const uint8_t step = state->holdFrame ? state->leastStep : state->ticks->Take(pacing::MonotonicNow());
    state->steps.fetch_add(step, std::memory_order_relaxed);
    return step;
}
