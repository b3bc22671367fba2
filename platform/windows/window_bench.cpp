// quavers-bench.exe: the Windows program in its window for a while, then
// Esc; reports the animation steps and frames a second and the share of
// one processor core that the program took.
//
//   quavers-bench.exe [--seconds S] > report.txt
//
// A machine that keeps up shows 70.086 frames and 88.3 steps a second.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "platform/parts/pacing.h"
#include "platform/windows/win_host.h"

int main(int argc, char** argv) {
    double seconds = 10;
    if (argc == 3 && strcmp(argv[1], "--seconds") == 0) seconds = atof(argv[2]);
    const windows::StandardOutput out = windows::OpenStandardOutput();
    if ((argc != 1 && argc != 3) || !(seconds > 0)) {
        static const char usage[] = "usage: quavers-bench [--seconds S]\r\n";
        windows::WriteAll(out, usage, sizeof usage - 1);
        return 2;
    }
    // the farewell is not part of the report
    windows::Options options;
    options.quitAfterSeconds = seconds;
    windows::Stats stats;
    const int64_t wallBefore = pacing::MonotonicNow();
    windows::StandardOutput nowhere;
    nowhere.handle = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const int code = windows::Main(nowhere, options, &stats);
    const double wall = static_cast<double>(pacing::MonotonicNow() - wallBefore) / 1e9;
    if (code != 0 || stats.seconds <= 0) {
        const std::string message = "quavers-bench: the program ended with " + std::to_string(code) + "\r\n";
        windows::WriteAll(out, message.data(), message.size());
        return 1;
    }
    const double steps = static_cast<double>(stats.steps) / stats.seconds;
    const double frames = static_cast<double>(stats.frames) / stats.seconds;
    const double share = 100.0 * stats.cpuSeconds / wall;
    char report[512];
    const int n = snprintf(report, sizeof report,
                           "window, %.1f s of show\n"
                           "steps per second:  %7.2f   (target 88.29 +/- 2 %%: %s)\n"
                           "frames per second: %7.2f   (target at most 70.1: %s)\n"
                           "program CPU:       %7.2f %% of one core\n",
                           stats.seconds, steps, steps > 88.29 * 0.98 && steps < 88.29 * 1.02 ? "met" : "missed",
                           frames, frames <= 70.1 ? "met" : "missed", share);
    windows::WriteAll(out, report, static_cast<size_t>(n));
    return 0;
}
