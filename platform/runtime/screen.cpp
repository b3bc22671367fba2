/*
 * Service, the screen's hand-off: a changed mode is applied before ModeApplied lets the show go
 * on, and only in the graphics mode is a frame newer than seen_ taken and drawn.
 */
#include "platform/runtime/screen.h"

namespace runtime {

void Screen::Service() {
    const uint8_t mode = mailbox_.WantedMode();
    if (mode != appliedMode_) {
        if (mode == GraphicsMode) {
            hasFrame_ = false;
            EnterGraphics();
        } else {
            LeaveGraphics();
        }
        appliedMode_ = mode;
        mailbox_.ModeApplied(mode);
    }
    if (appliedMode_ == GraphicsMode && mailbox_.TakeFrame(shown_, seen_)) {
        hasFrame_ = true;
        DrawFrame();
    }
}

}  // namespace runtime
