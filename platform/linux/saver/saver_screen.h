// The screen of a screen-saver run: the show drawn into an X window that
// someone else owns (the daemon's, a settings dialog's preview, the root
// window), through Xlib.
//
// The picture is placed and scaled as the window host draws it without a
// graphics processor: the PC's 4:3, as large as fits and centred, black
// around it, scaled on the processor by parts::CrispScaler, and it follows
// the window's size, at most 8 times 320 x 240 (a larger window gets it
// centred, letterboxed). Keys are not read: the daemon owns the input. While
// the window is unmapped or fully covered nothing is drawn and the show
// waits, as the window host's does while minimised. When the window is
// destroyed the show ends.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/saver/saver_target.h"
#include "platform/runtime/screen.h"

namespace saver {

// The screen, or null with refusal set to the line to show: no X display,
// the window named does not exist ("quavers: no window 0x1234
// (XSCREENSAVER_WINDOW)"), or its pixels are not 24-bit true colour.
std::unique_ptr<runtime::Screen> OpenSaverScreen(runtime::Mailbox& mailbox, const Target& target, std::string& refusal);

// At the end of a run on the bare root window (no daemon's window, which
// its daemon takes away): the root back to its own background, not the
// last frame. Through a connection of its own, from any thread.
void ClearRootWindow();

}  // namespace saver
