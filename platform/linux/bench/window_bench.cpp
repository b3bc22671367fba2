// quavers-window-bench: the quavers program in its window on a virtual X
// server for a while, then Esc; reports the animation steps and frames a
// second and the share of one processor core that the program took (and,
// apart, what the X server took to put its pictures up).
//
//   quavers-window-bench [--seconds S] [--screen WIDTHxHEIGHT] [--saver]
//
// --saver: the screen-saver run instead, drawing into a window of the
// screen's size that the benchmark makes (as the daemon does).
//
// A machine that keeps up shows 70.086 frames and 88.3 steps a second.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "engine/frame.h"
#include "platform/linux/bench/arguments.h"
#include "platform/parts/pacing.h"
#include "platform/parts/picture_fit.h"
#include "platform/linux/host.h"
#include "platform/linux/tests/support/xvfb_server.h"

int main(int argc, char** argv) {
    double seconds = 10;
    int width = 1280, height = 1024;
    bool saverRun = false;
    bool understood = true;
    for (int i = 1; understood && i < argc; ++i) {
        if (strcmp(argv[i], "--saver") == 0) {
            saverRun = true;
        } else if (i + 1 >= argc) {
            understood = false;
        } else if (strcmp(argv[i], "--seconds") == 0) {
            understood = bench::ParseSeconds(argv[++i], seconds);
        } else if (strcmp(argv[i], "--screen") == 0) {
            understood = bench::ParseSize(argv[++i], width, height);
        } else {
            understood = false;
        }
    }
    if (!understood || !(seconds > 0) || width < FrameWidth || height < parts::FourByThreeHeight) {
        fprintf(stderr, "usage: quavers-window-bench [--seconds S] [--screen WIDTHxHEIGHT] [--saver]\n");
        return 2;
    }
    xvfb::Server server;
    if (!server.Start(width, height)) {
        fprintf(stderr, "quavers-window-bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", server.display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // the farewell is not part of the report
    fflush(stdout);
    const int report = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);

    linuxhost::Options options;
    options.quitAfterSeconds = seconds;
    options.screen = "window";
    if (saverRun) {
        // the daemon's window: the whole screen, mapped before the program starts
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        const Window window = XCreateWindow(server.x, DefaultRootWindow(server.x), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(server.x, window);
        XSync(server.x, False);
        options.saver.kind = saver::Target::Kind::Window;
        options.saver.window = static_cast<uint32_t>(window);
        options.saver.source = "the benchmark";
    }
    linuxhost::Stats stats;
    const double serverBefore = quavers_test::CpuSeconds(server.pid);
    const double cpuBefore = runtime::CpuSeconds();
    const int64_t wallBefore = pacing::MonotonicNow();
    const int code = linuxhost::Main(options, &stats);
    const double wall = static_cast<double>(pacing::MonotonicNow() - wallBefore) / 1e9;
    const double cpu = runtime::CpuSeconds() - cpuBefore;
    const double serverCpu = quavers_test::CpuSeconds(server.pid) - serverBefore;
    server.Stop();

    dup2(report, STDOUT_FILENO);
    if (code != 0 || stats.seconds <= 0) {
        fprintf(stderr, "quavers-window-bench: the program ended with %d\n", code);
        return 1;
    }
    const double steps = static_cast<double>(stats.steps) / stats.seconds;
    const double frames = static_cast<double>(stats.frames) / stats.seconds;
    const double share = 100.0 * cpu / wall;
    printf("%s on a %dx%d Xvfb screen, %.1f s of show\n", saverRun ? "screen saver" : "window", width, height,
           stats.seconds);
    printf("steps per second:  %7.2f   (target 88.29 +/- 2 %%: %s)\n", steps,
           steps > 88.29 * 0.98 && steps < 88.29 * 1.02 ? "met" : "missed");
    printf("frames per second: %7.2f   (target at most 70.1: %s)\n", frames, frames <= 70.1 ? "met" : "missed");
    printf("program CPU:       %7.2f %% of one core   (target at most 5 %%: %s)\n", share,
           share <= 5 ? "met" : "missed");
    printf("X server CPU:      %7.2f %% of one core   (putting the pictures up)\n", 100.0 * serverCpu / wall);
    return 0;
}
