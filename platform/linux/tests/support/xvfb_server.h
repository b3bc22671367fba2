// A virtual X server of a given size for the window's tests and benchmark.
// Xvfb picks a free display number itself (-displayfd) and writes it to a
// pipe once it takes connections, so servers started side by side never
// meet.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "tests/support/child_process.h"

namespace xvfb {

// The X error handler of the tests: a request about a window that went
// meanwhile (the program probes its renderers and drops windows; a test
// destroys the windows it made) is no failure.
inline int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

struct Server {
    pid_t pid = -1;
    std::string display;   // ":N"
    Display* x = nullptr;  // a connection of our own to it

    // Starts Xvfb with one screen of width x height x 24; false when it did
    // not come up within 20 seconds.
    bool Start(int width, int height) {
        int ready[2];
        if (pipe(ready) != 0) return false;
        char screen[32];
        snprintf(screen, sizeof screen, "%dx%dx24", width, height);
        quavers_test::SpawnOptions options;
        options.stdoutPath = "/dev/null";
        options.stderrPath = "/dev/null";
        options.passFd = ready[1];
        pid = quavers_test::Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, options);
        close(ready[1]);
        display = ReadDisplayName(ready[0], 20);
        close(ready[0]);
        if (!display.empty()) x = XOpenDisplay(display.c_str());
        if (x && DisplayWidth(x, 0) == width && DisplayHeight(x, 0) == height) return true;
        Stop();
        return false;
    }

    void Stop() {
        if (x) XCloseDisplay(x);
        x = nullptr;
        if (pid > 0) {
            kill(pid, SIGTERM);
            quavers_test::Wait(pid, 10);
        }
        pid = -1;
        display.clear();
    }

private:
    // ":N" for the number N that Xvfb writes to fd with a line feed, or ""
    // at end of file, on anything else or after seconds.
    static std::string ReadDisplayName(int fd, double seconds) {
        char name[16] = ":";
        size_t length = 1;
        const double end = quavers_test::Now() + seconds;
        while (length + 1 < sizeof name) {
            const double left = end - quavers_test::Now();
            if (left <= 0) return "";
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            char c = 0;
            if (read(fd, &c, 1) != 1) return "";
            if (c == '\n') return length > 1 ? std::string(name, length) : "";
            if (c < '0' || c > '9') return "";
            name[length++] = c;
        }
        return "";
    }
};

}  // namespace xvfb
