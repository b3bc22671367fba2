// quavers-terminal-stall-bench: the quavers program on a pseudo-terminal
// that reads its output at a limited rate, as over a slow link; for each
// rate, the frames the terminal shows a second and how long Esc takes to
// end the show (from the key typed to the program's exit).
//
//   quavers-terminal-stall-bench [--runs N] [--seconds S] [--size COLUMNSxROWS]
//
// Rates: 7,000 bytes/s, 100 KB/s, 1 MB/s and unlimited.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/bench/arguments.h"
#include "platform/linux/tests/support/pty_session.h"

namespace {

const std::string HalfBlock = "\xe2\x96\x80";
const std::string FrameEnd = "\x1b[0m\x1b[?2026l";  // the end of every frame drawn

size_t Count(const std::string& text, const std::string& what, size_t from) {
    size_t n = 0;
    for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct Run {
    double framesPerSecond = 0;
    double escSeconds = -1;  // -1: did not end within 20 s
};

Run Measure(double rate, double seconds, int columns, int rows) {
    Run run;
    pty::Session session;
    if (!session.Start({QUAVERS_BINARY}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "COLORTERM"},
                       {"TERM=xterm-256color", "LANG=C.UTF-8"}, columns, rows) ||
        !session.WaitForText(HalfBlock, 20))
        return run;
    session.SetReadRate(rate);
    // the link fills up first
    session.ReadUntil([](const std::string&) { return false; }, 1);
    const size_t from = session.output().size();
    session.ReadUntil([](const std::string&) { return false; }, seconds);
    run.framesPerSecond = static_cast<double>(Count(session.output(), FrameEnd, from)) / seconds;
    const double start = quavers_test::Now();
    session.Type("\x1b");
    if (session.Wait(20) >= 0) run.escSeconds = session.endedAt() - start;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3, columns = 160, rows = 50;
    double seconds = 3;
    bool understood = argc % 2 == 1;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--runs") == 0)
            understood = bench::ParseWhole(argv[i + 1], 1, 1000, runs);
        else if (strcmp(argv[i], "--seconds") == 0)
            understood = bench::ParseSeconds(argv[i + 1], seconds);
        else if (strcmp(argv[i], "--size") == 0)
            understood = bench::ParseSize(argv[i + 1], columns, rows);
        else
            understood = false;
    }
    if (!understood) {
        fprintf(stderr, "usage: quavers-terminal-stall-bench [--runs N] [--seconds S] [--size COLUMNSxROWS]\n");
        return 2;
    }
    printf("%d x %d cells, %d runs of %.1f s each\n", columns, rows, runs, seconds);
    printf("%-12s %14s %14s %14s\n", "read rate", "frames/s", "Esc median s", "Esc worst s");
    struct Rate {
        const char* name;
        double bytesPerSecond;
    };
    for (const Rate& rate :
         {Rate{"7,000 B/s", 7000}, Rate{"100 KB/s", 100000}, Rate{"1 MB/s", 1000000}, Rate{"unlimited", -1}}) {
        std::vector<double> esc;
        double frames = 0;
        bool ended = true;
        for (int r = 0; r < runs; ++r) {
            const Run run = Measure(rate.bytesPerSecond, seconds, columns, rows);
            frames += run.framesPerSecond;
            if (run.escSeconds < 0) ended = false;
            esc.push_back(run.escSeconds);
        }
        std::sort(esc.begin(), esc.end());
        if (!ended) {
            printf("%-12s %14.1f %14s %14s\n", rate.name, frames / runs, "-", "did not end");
            continue;
        }
        printf("%-12s %14.1f %14.3f %14.3f\n", rate.name, frames / runs, esc[esc.size() / 2], esc.back());
        fflush(stdout);
    }
    return 0;
}
