// What the screen asks a terminal at start-up, over its link, and the
// answers: the program's own terminal is asked what it draws (see
// picture_choice.h); a caller's terminal is first heard out on telnet (its
// size and types), then asked only what its kind of terminal reads.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/linux/terminal/link.h"
#include "platform/linux/terminal/picture_choice.h"

namespace terminal {

// Sends questions and reads until the device attributes come or timeout
// (nanoseconds) passes, or the other side is gone; everything read is
// appended to typed (keys typed meanwhile are kept for the key reader).
Answers AskAndWait(Link& link, const std::string& questions, int64_t timeout, std::string& typed);

// For the program's own terminal without colours, before the show: its
// answers, asked with its input unechoed for the while.
Answers AskBeforeTheShow(int fd);

// How a caller's terminal is drawn.
struct CallerPicture {
    bool bbs = true;     // the ANSI-BBS picture (else the terminal's own path)
    bool cterm = false;  // the terminal said it is CTerm
    // the terminal's own path: the terminfo type to draw with
    std::string term;
    PictureKind kind = PictureKind::Blocks;
    Answers answers;
};

// The telnet negotiation's answers, then the questions for the caller's
// kind of terminal, all within a few seconds; ansiOnly (a door): only
// whether it is CTerm. Bytes typed meanwhile are appended to typed.
CallerPicture AskCaller(CallerLink& link, bool ansiOnly, std::string& typed);

}  // namespace terminal
