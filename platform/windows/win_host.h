// The Windows host on the threaded runtime (platform/runtime): the show on
// its own thread, the window's message loop on the main thread, the
// farewell to standard output (or, without a console, on the window's text
// screen).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/runtime/runtime.h"
#include "platform/windows/standard_output.h"

namespace windows {

using Options = runtime::Options;
using Stats = runtime::Stats;

// Runs the whole program; returns its exit code. stats, when given, gets
// the counters of the run.
int Main(const StandardOutput& out, const Options& options, Stats* stats = nullptr);

// What the runtime writes and ends with: out and ExitProcess.
runtime::Host ProcessHost(const StandardOutput& out);

}  // namespace windows
