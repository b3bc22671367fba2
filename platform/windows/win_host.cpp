#include "platform/windows/win_host.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "driver/driver.h"
#include "platform/common/pacing.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"
#include "platform/native/screen/mailbox.h"
#include "platform/common/text_output.h"
#include "platform/windows/win_screen.h"

namespace windows {

namespace {

// Everything the operations below share; one run per process.
struct State {
    StandardOutput out;
    screen::Mailbox mailbox;
    host::Palette palette;
    uint8_t mode = screen::TextMode;
    uint8_t lastFrame[64000] = {};
    bool framePosted = false;
    std::unique_ptr<pacing::Retrace> retrace;
    std::unique_ptr<pacing::TickStep> ticks;
    std::unique_ptr<host::TextOutput> text;
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> steps{0};
    int64_t resetTime = 0;
    std::atomic<int64_t> lastFrameTime{0};
};

State* state = nullptr;

void WritePendingText() {
    std::string& pending = state->text->pending();
    WriteAll(state->out, pending.data(), pending.size());
    pending.clear();
}

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Ctrl+C, Ctrl+Break and closing the console the program writes to end
// the show as Esc does.
BOOL WINAPI ConsoleControl(DWORD) {
    if (state) state->mailbox.RequestQuit();
    return TRUE;
}

}  // namespace

void* AllocateOrHalt(uint16_t bytes, void* (*allocate)(size_t), const StandardOutput& out) {
    static uint16_t requests = 0;
    ++requests;
    void* block = allocate(bytes);
    if (block) return block;
    // The location names the request: its number and its size.
    char line[RunErrorLineSize];
    const size_t n = FormatRunError(line, 203, requests, bytes);
    WriteAll(out, line, n);
    ExitProcess(203);
}

int Main(const StandardOutput& out, const Options& options, Stats* stats) {
    static State* storage = new State;
    state = storage;
    state->out = out;
    const int64_t origin = pacing::MonotonicNow();
    state->retrace = std::make_unique<pacing::Retrace>(origin);
    state->ticks = std::make_unique<pacing::TickStep>(origin);
    state->palette.SetDefaults();
    // a console shows 24-bit colours
    state->text = std::make_unique<host::TextOutput>(state->palette, out.styled, true);

    std::unique_ptr<WindowScreen> screen = WindowScreen::Open(state->mailbox);
    if (!screen) {
        static const char message[] = "quavers: Windows did not open a window\r\n";
        WriteAll(out, message, sizeof message - 1);
        return 1;
    }
    if (!out.console && !out.handle) screen->KeepForTextMode();
    state->mailbox.Attach(screen.get());
    if (out.console) SetConsoleCtrlHandler(ConsoleControl, TRUE);

    int exitCode = 0;
    std::thread show([&] {
        exitCode = RunProgram();
        state->mailbox.SetShowDone();
    });
    std::thread timer;
    std::atomic<bool> timerStop{false};
    if (options.quitAfterSeconds > 0)
        timer = std::thread([&] {
            const int64_t end = pacing::MonotonicNow() + static_cast<int64_t>(options.quitAfterSeconds * 1e9);
            while (!timerStop.load() && pacing::MonotonicNow() < end)
                pacing::SleepUntil(pacing::MonotonicNow() + 20000000);
            state->mailbox.RequestQuit();
        });
    screen->Run();
    show.join();
    timerStop.store(true);
    if (timer.joinable()) timer.join();
    state->text->Flush();
    WritePendingText();
    if (!out.console && !out.handle) screen->ShowTextScreen(state->text->screen(), state->palette);
    state->mailbox.Attach(nullptr);
    screen.reset();
    if (out.console) SetConsoleCtrlHandler(ConsoleControl, FALSE);
    if (stats) {
        stats->frames = state->frames.load();
        stats->steps = state->steps.load();
        stats->seconds = static_cast<double>(state->lastFrameTime.load() - state->resetTime) / 1e9;
        stats->cpuSeconds = CpuSeconds();
    }
    return exitCode;
}

}  // namespace windows

using windows::state;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) { return windows::AllocateOrHalt(bytes, malloc, state->out); }

void FreeMem(void* block, uint16_t) { free(block); }

// ---- display ------------------------------------------------------------

void SetVideoMode(uint8_t mode) {
    state->mode = mode;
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
    memcpy(state->lastFrame, frame, sizeof state->lastFrame);
    state->framePosted = true;
    state->mailbox.Post(frame, state->palette);
    state->frames.fetch_add(1, std::memory_order_relaxed);
    state->lastFrameTime.store(pacing::MonotonicNow());
}

void ClearFrame(uint8_t* frame) { memset(frame, 0, FrameBytes); }

void WriteTextLine(const char* text) {
    state->text->WriteLine(text);
    windows::WritePendingText();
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
    const uint8_t step = state->ticks->Take(pacing::MonotonicNow());
    state->steps.fetch_add(step, std::memory_order_relaxed);
    return step;
}
