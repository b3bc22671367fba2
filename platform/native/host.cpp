/*
 * Implements the platform operations that the show's code calls (heap, display, keyboard and
 * ticks) over one process-wide State that Main creates before anything else. Main opens a screen
 * (a window when a display is around, else the terminal), starts a thread that reads signals and
 * another that runs the show, and gives the main thread to the screen's Run loop. The show
 * thread's calls reach the screen through the mailbox: modes, frames with their palette, and frame
 * start and end marks. Text-mode lines go to standard output through TextOutput. Once the show and
 * the screen are done, Main stops its threads, detaches the screen and fills in the counts for the
 * caller.
 */
#include "platform/native/host.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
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
#include "platform/native/terminal/capabilities.h"
#include "platform/native/terminal/terminal_screen.h"

namespace native {

// Written to standard error when no screen opens and the screen's own code left no reason in
// refusal.
const char NoScreenMessage[] =
    "quavers: no display and no terminal to show on; "
    "'quavers-render --realtime 20 --gif quavers.gif' renders the show to a file instead\n";

namespace {

// Everything the operations below share; one run per process.
struct State {
    screen::Mailbox mailbox;
    host::Palette palette;
    uint8_t mode = screen::TextMode;
    // A copy of the last presented frame, so that a palette change can post the same picture again
    // with the new colours.
    uint8_t lastFrame[64000] = {};
    bool framePosted = false;
    std::unique_ptr<pacing::Retrace> retrace;
    std::unique_ptr<pacing::TickStep> ticks;
    std::unique_ptr<host::TextOutput> text;
    uint32_t allocations = 0;
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> steps{0};
    // resetTime and lastFrameTime bound the span that Main reports as seconds: from the last
    // ResetTickStep to the last presented frame.
    int64_t resetTime = 0;
    std::atomic<int64_t> lastFrameTime{0};
};

// Set once by Main; every operation below dereferences it, so none may run before Main has
// started.
State* state = nullptr;

// Writes everything TextOutput has queued and empties the queue, so no line is written twice.
void WritePendingText() {
    std::string& pending = state->text->pending();
    WriteAll(STDOUT_FILENO, pending.data(), pending.size());
    pending.clear();
}

}  // namespace

// None when NO_COLOR is set and non-empty, when standard output is not a terminal, when its width
// cannot be read or is under vga::TextColumns, or when TERM and COLORTERM describe a terminal
// without cursor addressing; otherwise the depth those variables give.
host::ColourDepth StandardOutputColours() {
    const char* noColour = getenv("NO_COLOR");
    if (noColour && *noColour) return host::ColourDepth::None;
    if (!isatty(STDOUT_FILENO)) return host::ColourDepth::None;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < vga::TextColumns) return host::ColourDepth::None;
    // the farewell's repaint moves the cursor
    const terminal::Capabilities capabilities = terminal::ReadCapabilities(getenv("TERM"), getenv("COLORTERM"));
    return capabilities.cursorAddressing ? capabilities.colours : host::ColourDepth::None;
}

bool StandardOutputStyled() { return StandardOutputColours() != host::ColourDepth::None; }

// Adds user and system time; the microsecond parts are added before dividing, so 600000 and 700000
// give 1.3 seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts every request, including those that succeed, so the number in the error line is the
// failing request's place in the sequence (the uint16_t count wraps after 65535). stdio is flushed
// before the raw write so that the error line comes after earlier output, and _exit ends the
// process at once with code 203.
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
// SIGCONT go to the screen. All are blocked in every thread and read by one
// thread from a signal descriptor, so nothing of this runs in a signal
// handler. The thread is stopped through a descriptor of its own, which no
// other process can reach.
sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&set, s);
    return set;
}

// The stop descriptor is checked before the signal is read, so a signal still pending at shutdown
// is dropped rather than handled; a failed poll or a short read only starts another round.
void SignalLoop(screen::Screen* shown, int signals, int stop) {
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;  // the program is ending
        signalfd_siginfo info{};
        if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP)
            state->mailbox.RequestQuit();
        else
            shown->OnSignal(signal);
    }
}

// "window" returns whatever the window attempt gives, even null, with no fallback to the terminal;
// an empty choice tries a window only when DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER is set,
// then falls back to the terminal; any other choice goes straight to the terminal.
std::unique_ptr<screen::Screen> OpenScreen(const std::string& choice, std::string& refusal) {
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    const bool displayAvailable = (display && *display) || (wayland && *wayland) || (driver && *driver);
    if (choice == "window" || (choice.empty() && displayAvailable)) {
        std::unique_ptr<screen::Screen> window = sdl::OpenWindowScreen(state->mailbox);
        if (window || choice == "window") return window;
    }
    return terminal::OpenTerminalScreen(state->mailbox, refusal);
}

}  // namespace

int Main(const Options& options, Stats* stats) {
    // Writes to a closed output then fail with an error instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
    // every thread started from here on leaves these signals to sigwait
    const sigset_t handled = HandledSignals();
    // Blocked before any thread exists, so every thread inherits the mask and only the signal
    // descriptor receives these signals.
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    // never destroyed: a library that ends the process with exit() from
    // the main thread (Xlib when the display goes away) must not wait in
    // the destructor of a condition variable that the show's thread is
    // waiting on
    static State* storage = new State;
    state = storage;
    // Retrace pacing and tick steps measure from the same origin.
    const int64_t origin = pacing::MonotonicNow();
    state->retrace = std::make_unique<pacing::Retrace>(origin);
    state->ticks = std::make_unique<pacing::TickStep>(origin);
    state->palette.SetDefaults();
    const host::ColourDepth colours = StandardOutputColours();
    state->text = std::make_unique<host::TextOutput>(state->palette, colours != host::ColourDepth::None, colours);

    std::string refusal;
    std::unique_ptr<screen::Screen> shown = OpenScreen(options.screen, refusal);
    if (!shown) {
        // The mask is lifted again, so after this early return the caller's process takes these
        // signals in the usual way.
        pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
        if (refusal.empty()) refusal = NoScreenMessage;
        WriteAll(STDERR_FILENO, refusal.data(), refusal.size());
        return 1;
    }
    state->mailbox.Attach(shown.get());
    const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC);
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (signalFd < 0 || stopFd < 0) {
        perror("quavers: signal descriptors");
        return 1;
    }
    std::thread signals(SignalLoop, shown.get(), signalFd, stopFd);

    int exitCode = 0;
    // exitCode is written by the show thread and read only after show.join(); SetShowDone tells
    // the screen that the show has finished.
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
    // Runs the screen on the main thread; the show thread is joined only after Run returns.
    shown->Run();
    show.join();
    timerStop.store(true);
    if (timer.joinable()) timer.join();
    // Queued text is flushed and written before the signal thread is stopped and the screen is
    // released.
    state->text->Flush();
    WritePendingText();
    const uint64_t one = 1;
    // Writing 1 to the eventfd makes the stop descriptor readable, which is what makes SignalLoop
    // return.
    WriteAll(stopFd, reinterpret_cast<const char*>(&one), sizeof one);
    signals.join();
    close(signalFd);
    close(stopFd);
    // The mailbox lets go of the screen before the screen is destroyed.
    state->mailbox.Attach(nullptr);
    shown.reset();
    if (stats) {
        stats->frames = state->frames.load();
        stats->steps = state->steps.load();
        // Nanoseconds to seconds: a reset at 2e9 and a last frame at 12e9 give 10 seconds.
        stats->seconds = static_cast<double>(state->lastFrameTime.load() - state->resetTime) / 1e9;
        stats->cpuSeconds = CpuSeconds();
    }
    return exitCode;
}

}  // namespace native

using native::state;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) { return native::AllocateOrHalt(bytes, malloc); }

// The size is ignored; free needs only the pointer.
void FreeMem(void* block, uint16_t) { free(block); }

// ---- display ------------------------------------------------------------

void SetVideoMode(uint8_t mode) {
    // Each mode change restores the default palette and forgets the posted frame, so a DAC change
    // before the next frame posts nothing stale.
    state->mode = mode;
    state->palette.SetDefaults();
    state->framePosted = false;
    if (mode == screen::TextMode) state->text->Clear();
    state->mailbox.SetMode(mode);
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    state->palette.Set(index, red, green, blue);
    // In graphics mode the last frame is posted again with the new palette, once a frame exists;
    // in text mode TextOutput is told instead.
    if (state->mode == screen::GraphicsMode) {
        // a change shows at once on the picture already on the screen
        if (state->framePosted) state->mailbox.Post(state->lastFrame, state->palette);
    } else {
        state->text->PaletteChanged();
    }
}

// Blocks while the screen is hidden, then waits for the next retrace of the pacing clock.
void WaitVerticalRetrace() {
    state->mailbox.WaitWhileHidden();
    state->retrace->Wait();
}

// Keeps a copy of the frame for later palette changes, posts it, marks the frame's end and counts
// it for the stats.
void PresentFrame(const uint8_t* frame) {
    memcpy(state->lastFrame, frame, sizeof state->lastFrame);
    state->framePosted = true;
    state->mailbox.Post(frame, state->palette);
    state->mailbox.FramePresented();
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

// The reset time is kept as the start of the span that Main reports as seconds.
void ResetTickStep(uint8_t minimum) {
    state->resetTime = pacing::MonotonicNow();
    state->ticks->Reset(minimum, state->resetTime);
}

// Marks a frame's start on the mailbox; every step taken is added to the steps reported in the
// stats.
uint8_t TakeTickStep() {
    state->mailbox.FrameStarted();
    const uint8_t step = state->ticks->Take(pacing::MonotonicNow());
    state->steps.fetch_add(step, std::memory_order_relaxed);
    return step;
}
