#include "platform/windows/win_host.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <memory>

#include "platform/heap.h"
#include "platform/native/screen/show_operations.h"
#include "platform/windows/win_screen.h"

namespace windows {

namespace {

// Everything the operations share (platform/native/screen/show_operations.h);
// one run per process.
struct State : screen::ShowState {
    StandardOutput out;
};

State* state = nullptr;

void WriteStandardOutput(const char* bytes, size_t count) { WriteAll(state->out, bytes, count); }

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
    // a console that takes virtual-terminal sequences shows 24-bit colours
    state->Begin(out.styled ? host::ColourDepth::Truecolor : host::ColourDepth::None, WriteStandardOutput);

    std::unique_ptr<WindowScreen> screen = WindowScreen::Open(state->mailbox);
    if (!screen) {
        static const char message[] = "quavers: Windows did not open a window\r\n";
        WriteAll(out, message, sizeof message - 1);
        return 1;
    }
    if (!out.console && !out.handle) screen->KeepForTextMode();
    if (out.console) SetConsoleCtrlHandler(ConsoleControl, TRUE);
    const int exitCode = state->Run(*screen, options.quitAfterSeconds);
    if (!out.console && !out.handle) screen->ShowTextScreen(state->text->screen(), state->palette);
    screen.reset();
    if (out.console) SetConsoleCtrlHandler(ConsoleControl, FALSE);
    if (stats) {
        stats->frames = state->frames.load();
        stats->steps = state->steps.load();
        stats->seconds = state->ShowSeconds();
        stats->cpuSeconds = CpuSeconds();
    }
    return exitCode;
}

}  // namespace windows

using windows::state;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) { return windows::AllocateOrHalt(bytes, malloc, state->out); }

void FreeMem(void* block, uint16_t) { free(block); }
