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

#include <memory>
#include <string>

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

// For a process about to end: when the screen has the terminal, puts it
// back at once from any thread (or a signal handler), without waiting on
// output the terminal has not read; later restores do nothing, and the
// screen does not take the terminal again.
void RestoreTerminalNow();

}  // namespace terminal
