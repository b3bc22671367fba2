// quavers.scr, the Windows screen saver: the show full screen on the
// primary monitor (/s) or in the display settings' preview window (/p), on
// the same threaded runtime, message window and drawing as the window
// (letterboxed 4:3, parts::PixelPath). No farewell and no keys for the show: full screen, a
// key, a click or a mouse move of more than a few pixels ends the process
// at once with exit code 0; a preview ends when its parent window goes.
#pragma once

#include "platform/windows/saver_arguments.h"

namespace windows {

// Runs the full screen or the preview; returns the exit code (1 when
// Windows opens no window, or the preview's parent is not a window).
int SaverMain(const SaverRequest& request);

// The settings dialog: there is nothing to set; returns when it is closed.
void ShowSaverSettings(uintptr_t owner);

}  // namespace windows
