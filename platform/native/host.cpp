#include "platform/native/host.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "driver/driver.h"
#include "platform/common/pacing.h"
#include "platform/common/text_output.h"
#include "platform/common/write_all.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"
#include "platform/native/screen/screen.h"
#include "platform/native/sdl/window_screen.h"
#include "platform/native/terminal/terminal_screen.h"

namespace native {

const char NoScreenMessage[] =
    "quavers: no display and no terminal to show on; "
    "'quavers-render --realtime 20 --gif quavers.gif' renders the show to a file instead\n";

namespace {

// Everything the operations below share; one run per process.
struct State {
    screen::Mailbox mailbox;
    host::Palette palette;
    uint8_t mode = screen::TextMode;
    uint8_t lastFrame[64000] = {};
    bool framePosted = false;
    std::unique_ptr<pacing::Retrace> retrace;
    std::unique_ptr<pacing::TickStep> ticks;
    std::unique_ptr<host::TextOutput> text;
    uint32_t allocations = 0;
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> steps{0};
    int64_t resetTime = 0;
    std::atomic<int64_t> lastFrameTime{0};
};

State* state = nullptr;

void WritePendingText() {
    std::string& pending = state->text->pending();
    WriteAll(STDOUT_FILENO, pending.data(), pending.size());
    pending.clear();
}

}  // namespace

bool StandardOutputStyled() {
    const char* noColour = getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    if (!isatty(STDOUT_FILENO)) return false;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
    return size.ws_col >= vga::TextColumns;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void* AllocateOrHalt(uint16_t bytes, void* (*allocate)(size_t)) {
    static uint16_t requests = 0;
    ++requests;
    void* block = allocate(bytes);
    if (block) return block;
    // The location names the request: its number and its size.
    char line[RunErrorLineSize];
    const size_t n = FormatRunError(line, 203, requests, bytes);
    fflush(stdout);
    WriteAll(STDOUT_FILENO, line, n);
    _exit(203);
}

namespace {

// SIGINT, SIGTERM and SIGHUP end the show as Esc does; SIGWINCH, SIGTSTP and
// SIGCONT go to the screen. All are taken by one thread with sigwait, so
// nothing of this runs in a signal handler.
sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1}) sigaddset(&set, s);
    return set;
}

void SignalLoop(screen::Screen* shown) {
    const sigset_t set = HandledSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (signal == SIGUSR1) return;  // the program is ending
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP)
            state->mailbox.RequestQuit();
        else
            shown->OnSignal(signal);
    }
}

std::unique_ptr<screen::Screen> OpenScreen(const std::string& choice) {
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    const bool displayAvailable = (display && *display) || (wayland && *wayland) || (driver && *driver);
    if (choice == "window" || (choice.empty() && displayAvailable)) {
        std::unique_ptr<screen::Screen> window = sdl::OpenWindowScreen(state->mailbox);
        if (window || choice == "window") return window;
    }
    return terminal::OpenTerminalScreen(state->mailbox);
}

}  // namespace

int Main(const Options& options, Stats* stats) {
    signal(SIGPIPE, SIG_IGN);
    // every thread started from here on leaves these signals to sigwait
    const sigset_t handled = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    // never destroyed: a library that ends the process with exit() from
    // the main thread (Xlib when the display goes away) must not wait in
    // the destructor of a condition variable that the show's thread is
    // waiting on
    static State* storage = new State;
    state = storage;
    const int64_t origin = pacing::MonotonicNow();
    state->retrace = std::make_unique<pacing::Retrace>(origin);
    state->ticks = std::make_unique<pacing::TickStep>(origin);
    state->palette.SetDefaults();
    state->text = std::make_unique<host::TextOutput>(state->palette, StandardOutputStyled(), host::TruecolorAnnounced());

    std::unique_ptr<screen::Screen> shown = OpenScreen(options.screen);
    if (!shown) {
        pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
        WriteAll(STDERR_FILENO, NoScreenMessage, strlen(NoScreenMessage));
        return 1;
    }
    state->mailbox.Attach(shown.get());
    std::thread signals(SignalLoop, shown.get());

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
            while (!timerStop.load() && pacing::MonotonicNow() < end) pacing::SleepUntil(pacing::MonotonicNow() + 20000000);
            state->mailbox.RequestQuit();
        });
    shown->Run();
    show.join();
    timerStop.store(true);
    if (timer.joinable()) timer.join();
    state->text->Flush();
    WritePendingText();
    pthread_kill(signals.native_handle(), SIGUSR1);
    signals.join();
    state->mailbox.Attach(nullptr);
    shown.reset();
    if (stats) {
        stats->frames = state->frames.load();
        stats->steps = state->steps.load();
        stats->seconds = static_cast<double>(state->lastFrameTime.load() - state->resetTime) / 1e9;
        stats->cpuSeconds = CpuSeconds();
    }
    return exitCode;
}

}  // namespace native

using native::state;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) { return native::AllocateOrHalt(bytes, malloc); }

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
    native::WritePendingText();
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
