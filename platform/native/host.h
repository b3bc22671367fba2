// The native program: the display, keyboard, tick and heap operations of
// the show, implemented once for every screen, and the program's entry that
// picks the screen: a window when a display is available, else the terminal
// the program was started from, else neither (exit 1).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace native {

struct Options {
    // Benchmark only: Esc counts as held after this many seconds (0: never).
    double quitAfterSeconds = 0;
    // Benchmark only: the screen to use, "window" or "terminal"; empty:
    // the program's own choice.
    std::string screen;
};

struct Stats {
    uint64_t frames = 0;    // PresentFrame calls
    uint64_t steps = 0;     // sum of the frame steps
    double seconds = 0;     // from ResetTickStep to the last frame
    double cpuSeconds = 0;  // user + system time of the process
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

// Whether standard output should be painted: a colour terminal with cursor
// addressing (terminfo) of at least 80 columns, and NO_COLOR unset or
// empty.
bool StandardOutputStyled();

// User and system time of the process so far, in seconds.
double CpuSeconds();

}  // namespace native
