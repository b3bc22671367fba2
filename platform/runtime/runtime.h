// The threaded runtime: the show on the emulated PC (platform/pc/pc.h) for
// a program whose screen runs its own loop on the main thread while the
// show runs on a thread of its own. Frames and modes go through the
// mailbox, the text mode to standard output through parts::TextOutput, the
// retrace and the ticks run on the system's clock
// (platform/parts/pacing.h). The Linux program and the Windows program both
// run the show this way; each brings its screens and a Host: how standard
// output is written and how the process ends.
//
// Who calls what: the host's main calls Begin once, opens its screen on
// State().mailbox, then calls Run, which starts the show's thread and runs
// the screen's loop until the show has ended, and reads the counters with
// ReadStats. The show's thread calls the operations; the screen's loop
// calls the mailbox's screen side; signals and console events call
// State().mailbox.RequestQuit from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>

#include "driver/board.h"
#include "engine/frame.h"
#include "platform/parts/pacing.h"
#include "platform/parts/palette.h"
#include "platform/parts/text_output.h"
#include "platform/pc/pc.h"
#include "platform/runtime/mailbox.h"
#include "platform/runtime/screen.h"

namespace runtime {

// What the host brings besides its screen.
struct Host {
    // Writes bytes to standard output, all of them or quietly fewer.
    std::function<void(const char* bytes, size_t count)> write;
    // Ends the process at once with code; does not return.
    std::function<void(int code)> exit;
};

struct Options {
    // Benchmark only: Esc counts as held after this many seconds (0: never).
    double quitAfterSeconds = 0;
    // Tests only: every frame takes the least step, whatever the clock
    // says, and from frame freezeFrame on (counted from 1) the picture on
    // the screen stays that frame's (0: the show's own pace). The headless
    // host shows the same frame with an empty tick list.
    uint32_t freezeFrame = 0;
    // The board the show advertises (set before the show starts).
    BoardTexts board = DefaultBoard;
};

struct Stats {
    uint64_t frames = 0;    // PresentFrame calls
    uint64_t steps = 0;     // sum of the frame steps
    double seconds = 0;     // from ResetTickStep to the last frame
    double cpuSeconds = 0;  // user + system time of the process
};

// Everything the operations share; one per process.
struct Runtime {
    Mailbox mailbox;
    // The PC: the mode, the DAC, the last frame presented (its display
    // memory), the text screen, the heap.
    pc::Machine pc;
    bool framePosted = false;  // since the mode was set
    int64_t origin = 0;        // of the clocks
    std::unique_ptr<pacing::Retrace> retrace;
    std::unique_ptr<parts::TextOutput> text;
    Host host;
    // Counters for the benchmarks.
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> steps{0};
    int64_t resetTime = 0;
    std::atomic<int64_t> lastFrameTime{0};
    uint32_t freezeFrame = 0;  // Options::freezeFrame
    uint8_t leastStep = 0;     // ResetTickStep's minimum

    // Runs the show (RunProgram) on a thread of its own and the screen's
    // loop on this one, until the show has ended; then writes what the text
    // output still holds. With options.quitAfterSeconds > 0 (benchmarks)
    // Esc counts as held after that many seconds. Returns the show's exit
    // code.
    int Run(Screen& screen, const Options& options);
    // Hands the text output's pending bytes to the host.
    void WritePendingText();
    // The counters of the run so far.
    Stats ReadStats() const;
};

// Makes the one state (never destroyed: a library that ends the process
// with exit() from the main thread, as Xlib does when the display goes
// away, must not wait in the destructor of a condition variable that the
// show's thread waits on), starts the clocks now, powers the PC on and
// starts the text output, painting in colours (None: plain text) and
// writing through host; the operations use it from now on. When the heap
// runs out, the run-time error 203 line goes through host.write and the
// process ends with host.exit(203).
Runtime& Begin(parts::ColourDepth colours, Host host);

// The state Begin made.
Runtime& State();

// User and system time of the process so far, in seconds.
double CpuSeconds();

}  // namespace runtime
