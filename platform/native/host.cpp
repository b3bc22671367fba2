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
#include "platform/native/screen/show_operations.h"
#include "platform/native/sdl/window_screen.h"
#include "platform/native/terminal/terminal_screen.h"

namespace native {

const char NoScreenMessage[] =
    "quavers: no display and no terminal to show on; "
    "'quavers-render --realtime 20 --gif quavers.gif' renders the show to a file instead\n";

namespace {

// Everything the operations share (platform/native/screen/show_operations.h),
// and the heap's count; one run per process.
struct State : screen::ShowState {
    uint32_t allocations = 0;
};

State* state = nullptr;

void WriteStandardOutput(const char* bytes, size_t count) { WriteAll(STDOUT_FILENO, bytes, count); }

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
    state->Begin(StandardOutputStyled(), host::TruecolorAnnounced(), WriteStandardOutput);

    std::unique_ptr<screen::Screen> shown = OpenScreen(options.screen);
    if (!shown) {
        pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
        WriteAll(STDERR_FILENO, NoScreenMessage, strlen(NoScreenMessage));
        return 1;
    }
    std::thread signals(SignalLoop, shown.get());
    const int exitCode = state->Run(*shown, options.quitAfterSeconds);
    pthread_kill(signals.native_handle(), SIGUSR1);
    signals.join();
    shown.reset();
    if (stats) {
        stats->frames = state->frames.load();
        stats->steps = state->steps.load();
        stats->seconds = state->ShowSeconds();
        stats->cpuSeconds = CpuSeconds();
    }
    return exitCode;
}

}  // namespace native

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) { return native::AllocateOrHalt(bytes, malloc); }

void FreeMem(void* block, uint16_t) { free(block); }
