// A virtual X server of a given size for the window's tests and benchmark,
// on a display number that nobody else answers on (Xvfb's own choice with
// -displayfd can pick a number whose socket another server holds).
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/native/tests/subprocess.h"

namespace xvfb {

struct Server {
    pid_t pid = -1;
    std::string display;       // ":N"
    Display* x = nullptr;      // a connection of our own to it

    // Starts Xvfb with one screen of width x height x 24; false when no
    // display number worked within the limits.
    bool Start(int width, int height) {
        const int base = 200 + static_cast<int>(getpid() % 600);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        for (int n = base; n < base + 50; ++n) {
            const std::string name = ":" + std::to_string(n);
            if (Display* other = XOpenDisplay(name.c_str())) {
                XCloseDisplay(other);
                continue;
            }
            subprocess::Options options;
            options.stdoutPath = "/dev/null";
            options.stderrPath = "/dev/null";
            pid = subprocess::Spawn({"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp"}, options);
            const double end = subprocess::Now() + 20;
            while (subprocess::Running(pid) && subprocess::Now() < end) {
                if ((x = XOpenDisplay(name.c_str()))) break;
                subprocess::Pause(0.1);
            }
            // another test may have started a server on the same number a
            // moment earlier: the server answering must be the one we started
            if (x && LockHolder(n) == pid && DisplayWidth(x, 0) == width && DisplayHeight(x, 0) == height) {
                display = name;
                return true;
            }
            Stop();
        }
        return false;
    }

    // The process that holds display n: the pid Xvfb writes to its lock file.
    static pid_t LockHolder(int n) {
        const std::string lock = subprocess::ReadFile("/tmp/.X" + std::to_string(n) + "-lock");
        return static_cast<pid_t>(atol(lock.c_str()));
    }

    void Stop() {
        if (x) XCloseDisplay(x);
        x = nullptr;
        if (pid > 0) {
            kill(pid, SIGTERM);
            subprocess::Wait(pid, 10);
        }
        pid = -1;
    }
};

}  // namespace xvfb
