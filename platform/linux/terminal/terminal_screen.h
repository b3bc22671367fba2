// The terminal host: the show drawn in the program's controlling terminal
// (/dev/tty, whatever becomes of standard output) in the alternate screen,
// with the cursor hidden and the input raw. The terminal is put back as it
// was (settings, cursor, screen, colours, keyboard protocol) on every way
// out: the end of the show, Ctrl+C, SIGTERM, SIGHUP, and every signal whose
// default ends the process (which then still ends it); Ctrl+Z puts it back
// before the program stops and resuming redraws all. What is written
// follows the terminal's capabilities (terminfo and COLORTERM) and, for a
// picture in the terminal's own pixels, its answers at start-up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/parts/palette.h"
#include "platform/linux/terminal/link.h"
#include "platform/linux/terminal/picture_choice.h"
#include "platform/runtime/screen.h"

namespace terminal {

// The terminal screen, or null when the program has no controlling
// terminal, or when its terminal cannot show the show: refusal then gets
// the line that says why. picture: how the picture is drawn (Auto: as the
// terminal's answers say; picture_choice.h). A terminal without colours
// is asked at once whether it draws pixels, and refused only when it does
// not. display: a display is there (the refusal then does not say there
// is none).
std::unique_ptr<runtime::Screen> OpenTerminalScreen(runtime::Mailbox& mailbox, std::string& refusal,
                                                    PictureRequest picture = PictureRequest::Auto,
                                                    bool display = false);

// A caller's terminal at the other end of link (quavers --telnet, a door).
// Its picture follows what the caller's terminal said: a type of the
// xterm family, or one that answers the device attributes as a terminal
// does, takes the terminal's own path (kitty graphics, sixel, symbols at
// its depth); ANSI-BBS types, CTerm, unknown types and silence get the
// ANSI-BBS picture (CTerm from 1.189: sixel). ansiOnly (a door): always
// the ANSI-BBS picture. Once chosen, textColours gets the colours the
// farewell is painted in. The caller's hanging up ends the process with
// exit code 0; so does a caller who neither reads nor types for
// idleNanoseconds.
struct CallerStart {
    bool ansiOnly = false;
    std::function<void(parts::ColourDepth)> textColours;
    int64_t idleNanoseconds = CallerIdleNanoseconds;
};
std::unique_ptr<runtime::Screen> OpenCallerScreen(runtime::Mailbox& mailbox, std::shared_ptr<CallerLink> link,
                                                  CallerStart start);

// For a process about to end: when the screen has the terminal, puts it
// back at once from any thread (or a signal handler), without waiting on
// output the terminal has not read; later restores do nothing, and the
// screen does not take the terminal again.
void RestoreTerminalNow();

}  // namespace terminal
