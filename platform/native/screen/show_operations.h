// The show's display, keyboard and tick operations (platform/display.h,
// platform/keyboard_ticks.h) for a program whose screen runs its own loop
// on another thread: frames and modes go through the mailbox, the text
// mode to standard output through host::TextOutput, the retrace and the
// ticks run on the system's clock (platform/common/pacing.h). The Linux
// program and the Windows program both run the show this way; each brings
// its heap (GetMem, FreeMem), its screen and the writing of standard
// output.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "platform/common/pacing.h"
#include "platform/common/palette.h"
#include "platform/common/text_output.h"
#include "platform/native/screen/mailbox.h"
#include "platform/native/screen/screen.h"

namespace screen {

// Everything the operations share; one per process.
struct ShowState {
    Mailbox mailbox;
    host::Palette palette;
    uint8_t mode = TextMode;
    uint8_t lastFrame[64000] = {};
    bool framePosted = false;
    std::unique_ptr<pacing::Retrace> retrace;
    std::unique_ptr<pacing::TickStep> ticks;
    std::unique_ptr<host::TextOutput> text;
    // Writes bytes to standard output, all of them or quietly fewer.
    void (*writeOutput)(const char* bytes, size_t count) = nullptr;
    // Counters for the benchmarks.
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> steps{0};
    int64_t resetTime = 0;
    std::atomic<int64_t> lastFrameTime{0};

    // Starts the clocks now, the palette at the text mode's defaults and
    // the text output, painting in colours (None: plain text) and writing
    // with write; the operations use this state from now on.
    void Begin(host::ColourDepth colours, void (*write)(const char* bytes, size_t count));
    // Runs the show (RunProgram) on a thread of its own and the screen's
    // loop on this one, until the show has ended; then writes what the text
    // output still holds. With quitAfterSeconds > 0 (benchmarks) Esc counts
    // as held after that many seconds. Returns the show's exit code.
    int Run(Screen& screen, double quitAfterSeconds);
    // Hands the text output's pending bytes to writeOutput.
    void WritePendingText();
    // Seconds from ResetTickStep to the last frame.
    double ShowSeconds() const;
};

}  // namespace screen
