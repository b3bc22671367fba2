// The screens that need a display: the window (SDL2) and the screen
// saver's window (Xlib). Two programs are built from the same host:
//
//   quavers-window has them (display_screens.cpp);
//   quavers has neither library (display_elsewhere.cpp), so a run in a
//     terminal or for a board's caller never loads the window's some fifty
//     libraries; a run that needs a display becomes quavers-window (the
//     same process, its arguments and its blocked signals).
#pragma once

#include <memory>
#include <string>

#include "platform/linux/host.h"
#include "platform/runtime/screen.h"

namespace linuxhost {

// Whether the run needs a display: a screen-saver run, --window, or no
// screen named (and no caller) while the environment names a display.
bool NeedsDisplay(const Options& options);

// Called by main once the arguments are read and before anything else
// runs. Returns when this program goes on with the run itself: it has the
// display's screens, or the run needs none, or a window was only the
// first choice and the window program cannot start (the terminal then).
// A window or a screen saver asked for by name that cannot start ends the
// program with one line and exit 1.
void HandOverIfNeeded(char** argv, const Options& options);

// Called by Main for a window: null when none opens.
std::unique_ptr<runtime::Screen> OpenWindow(runtime::Mailbox& mailbox, const Options& options);

// Called by Main for a screen-saver run: null with refusal set to the line
// to show when it cannot be drawn.
std::unique_ptr<runtime::Screen> OpenSaver(runtime::Mailbox& mailbox, const saver::Target& target,
                                           std::string& refusal);

// Called by the signal thread as a run on the bare root window ends: the
// root back to its own background.
void ClearRoot();

}  // namespace linuxhost
