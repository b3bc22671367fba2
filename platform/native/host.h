// The native host: the display, keyboard, tick and heap operations of the
// show, implemented once for every screen backend, and the program's entry
// that picks the backend: a window when a display is available, else the
// terminal the program was started from, else neither (exit 1).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "platform/native/link.h"

namespace native {

struct Options {
    // Benchmark only: Esc counts as held after this many seconds (0: never).
    double quitAfterSeconds = 0;
    // Benchmark only: the backend to use, "window" or "terminal"; empty:
    // the program's own choice.
    std::string backend;
};

struct Stats {
    uint64_t frames = 0;       // PresentFrame calls
    uint64_t steps = 0;        // sum of the frame steps
    double seconds = 0;        // from ResetTickStep to the last frame
    double cpuSeconds = 0;     // user + system time of the process
};

// Runs the whole program; returns its exit code. stats, when given, gets
// the counters of the run.
int Main(const Options& options, Stats* stats = nullptr);

// The heap's failure path, separately callable: allocates bytes with
// allocate, or writes the run-time error 203 line to standard output and
// ends the process with exit code 203.
void* AllocateOrHalt(uint16_t bytes, void* (*allocate)(size_t));

// The line shown when there is nowhere to show the show.
extern const char NoScreenMessage[];

}  // namespace native
