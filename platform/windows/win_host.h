// The Windows host: the display, keyboard, tick and heap operations of the
// show on Win32, and the program's run: the show on its own thread, the
// window's message loop on the main thread, the farewell to standard
// output (or, without a console, on the window's text screen).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/windows/standard_output.h"

namespace windows {

struct Options {
    // Benchmark only: Esc counts as held after this many seconds (0: never).
    double quitAfterSeconds = 0;
};

struct Stats {
    uint64_t frames = 0;    // PresentFrame calls
    uint64_t steps = 0;     // sum of the frame steps
    double seconds = 0;     // from ResetTickStep to the last frame
    double cpuSeconds = 0;  // user + kernel time of the process
};

// Runs the whole program; returns its exit code. stats, when given, gets
// the counters of the run.
int Main(const StandardOutput& out, const Options& options, Stats* stats = nullptr);

// The heap's failure path, separately callable: allocates bytes with
// allocate, or writes the run-time error 203 line to out and ends the
// process with exit code 203.
void* AllocateOrHalt(uint16_t bytes, void* (*allocate)(size_t), const StandardOutput& out);

}  // namespace windows
