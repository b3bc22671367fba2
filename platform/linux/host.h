// The Linux program on the threaded runtime (platform/runtime): its
// standard output, its signals and the program's entry that picks the
// screen: a window when a display is available, else the terminal
// the program was started from, else neither (exit 1).
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/linux/terminal/picture_choice.h"
#include "platform/linux/saver/saver_target.h"
#include "platform/runtime/runtime.h"

namespace linuxhost {

struct Options : runtime::Options {
    // The screen to use, "window" or "terminal"; empty: a window when a
    // display is available, else the terminal.
    std::string screen;
    // The window's start: fullscreen, its first size (0: the program's own).
    bool fullscreen = false;
    int windowWidth = 0, windowHeight = 0;
    // How the terminal draws the picture (--terminal-picture).
    terminal::PictureRequest terminalPicture = terminal::PictureRequest::Auto;
    // A screen-saver run (--root, --window-id, XSCREENSAVER_WINDOW): the
    // show in that window, keys not read, no farewell, and SIGTERM, SIGINT
    // or SIGHUP end the process at once with exit code 0.
    saver::Target saver;
    // One caller of a board (--telnet): telnet on standard input and
    // output, the picture the caller's terminal draws best.
    bool telnet = false;
    // A board's door (--door FILE): the caller named by the drop file.
    std::string door;
};

using Stats = runtime::Stats;

// Runs the whole program; returns its exit code. stats, when given, gets
// the counters of the run.
int Main(const Options& options, Stats* stats = nullptr);

// What the runtime writes and ends with: standard output (file descriptor
// 1) and _exit.
runtime::Host ProcessHost();

// The signals the program takes itself (SIGINT, SIGTERM, SIGHUP,
// SIGWINCH, SIGTSTP, SIGCONT): blocked in every thread from the program's
// first moment (main.cpp blocks them before any library's initialiser
// runs) and read by one thread.
sigset_t HandledSignals();

// The line shown when there is nowhere to show the show.
extern const char NoScreenMessage[];

// Whether standard output should be painted: a colour terminal with cursor
// addressing (terminfo) of at least 80 columns, and NO_COLOR unset or
// empty.
bool StandardOutputStyled();

}  // namespace linuxhost
