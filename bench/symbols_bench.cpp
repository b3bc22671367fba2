// quavers-symbols-bench: the cost of drawing the show as terminal cells,
// for each colour depth and symbol set, at two terminal sizes: the time to
// turn a frame into bytes and the bytes sent a frame (only changed cells),
// over the show's frames at its own pace.
//
//   quavers-symbols-bench [--seconds S]
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/parts/vga.h"
#include "platform/headless/headless_host.h"
#include "platform/linux/bench/arguments.h"
#include "platform/parts/symbols.h"

namespace {

// One frame as presented: its bytes and its palette are copied here, so later frames cannot change
// what is kept.
struct Shown {
    std::vector<uint8_t> frame;
    uint8_t palette[256][3];
};
// Keep appends through this pointer, so main must set it before headless::Run starts calling the
// hook.
std::vector<Shown>* shots = nullptr;

// The present hook: it copies the first 64000 bytes of the frame and the whole 256-entry palette,
// and ignores its last two arguments.
void Keep(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t, void*) {
    Shown shown;
    shown.frame.assign(frame, frame + 64000);
    memcpy(shown.palette, palette, sizeof shown.palette);
    shots->push_back(std::move(shown));
}

// Seconds on the monotonic clock; only differences between two calls are used, so changes to the
// wall clock do not affect the timings.
double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    // Only two forms are accepted: no arguments, or exactly "--seconds S" with S parsed and at
    // most 600; anything else prints usage and exits with 2.
    if (argc == 3 && strcmp(argv[1], "--seconds") == 0) {
        if (!bench::ParseSeconds(argv[2], seconds) || seconds > 600) {
            fprintf(stderr, "usage: quavers-symbols-bench [--seconds S (at most 600)]\n");
            return 2;
        }
    } else if (argc != 1) {
        fprintf(stderr, "usage: quavers-symbols-bench [--seconds S (at most 600)]\n");
        return 2;
    }
    std::vector<Shown> frames;
    shots = &frames;
    headless::Script script;
    script.ticks = headless::RealtimeTicks(seconds);
    headless::Hooks hooks;
    hooks.present = Keep;
    hooks.logEvents = false;
    headless::Run(script, hooks);
    // The palettes are loaded once, before any timing, so Load's cost stays out of the measured
    // loop.
    std::vector<vga::Palette> palettes(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) palettes[i].Load(frames[i].palette);

    struct Depth {
        const char* name;
        parts::ColourDepth depth;
    };
    const Depth depths[] = {{"24-bit", parts::ColourDepth::Truecolor},
                            {"256", parts::ColourDepth::Xterm256},
                            {"16", parts::ColourDepth::Ansi16},
                            {"8", parts::ColourDepth::Ansi8}};
    struct Set {
        const char* name;
        terminal::SymbolSet symbols;
    };
    const Set sets[] = {{"halves", terminal::SymbolSet::Halves},
                        {"quadrants", terminal::SymbolSet::Quadrants},
                        {"sextants", terminal::SymbolSet::Sextants}};
    const int sizes[][2] = {{80, 24}, {200, 60}};
    printf("%zu frames (%.1f s of the show)\n", frames.size(), seconds);
    printf("%-9s %-7s %-10s %12s %12s\n", "terminal", "colours", "symbols", "us/frame", "bytes/frame");
    // 2 sizes x 4 depths x 3 sets gives 24 combinations; 24-bit skips two sets, so 20 rows are
    // printed.
    for (const auto& size : sizes)
        for (const Depth& depth : depths)
            for (const Set& set : sets) {
                // 24-bit colour draws halves whatever the set
                if (depth.depth == parts::ColourDepth::Truecolor && set.symbols != terminal::SymbolSet::Halves)
                    continue;
                // One picture is reused over all frames of a row, so each Render follows the state
                // left by the frame before it.
                terminal::SymbolPicture picture;
                picture.SetSymbols(set.symbols);
                picture.Resize(terminal::FitCells(size[0], size[1], 0, 0));
                std::string out;
                // With 1 MiB reserved and clear keeping the capacity, the string rarely grows
                // inside the timed loop.
                out.reserve(1 << 20);
                size_t bytes = 0;
                const double start = Now();
                for (size_t i = 0; i < frames.size(); ++i) {
                    out.clear();
                    picture.Render(frames[i].frame.data(), palettes[i], depth.depth, out);
                    bytes += out.size();
                }
                const double took = Now() - start;
                char terminalSize[16];
                snprintf(terminalSize, sizeof terminalSize, "%dx%d", size[0], size[1]);
                // Both figures are averages over the frames; for example, 0.5 s over 250 frames
                // prints 2000.0 us/frame. The bytes are divided as integers, so they are rounded
                // down.
                printf("%-9s %-7s %-10s %12.1f %12zu\n", terminalSize, depth.name, set.name,
                       took * 1e6 / static_cast<double>(frames.size()), bytes / frames.size());
            }
    return 0;
}
