// The terminal host: the show drawn in the program's controlling terminal
// (/dev/tty, whatever becomes of standard output) in the alternate screen,
// with the cursor hidden and the input raw. The terminal is put back as it
// was (settings, cursor, screen, colours, keyboard protocol) on every way
// out: the end of the show, Ctrl+C, SIGTERM, SIGHUP and the crash signals;
// Ctrl+Z puts it back before the program stops and resuming redraws all.
#pragma once

#include <memory>

#include "platform/native/screen/screen.h"

namespace terminal {

// The terminal screen, or null when the program has no controlling
// terminal.
std::unique_ptr<screen::Screen> OpenTerminalScreen(screen::Mailbox& mailbox);

}  // namespace terminal
