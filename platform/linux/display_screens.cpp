// The display's screens in the program that has them (quavers-window).
#include "platform/linux/display_screens.h"

#include "platform/linux/saver/saver_screen.h"
#include "platform/linux/sdl/window_screen.h"

namespace linuxhost {

// Empty because this program has the display's screens itself, so the run goes on in this same
// process and main's next call, Main, opens the screen.
void HandOverIfNeeded(char**, const Options&) {}  // this program has them

std::unique_ptr<runtime::Screen> OpenWindow(runtime::Mailbox& mailbox, const Options& options) {
    // A width or height of 0 leaves the size to the window code; a null return makes OpenScreen
    // fall back to the terminal unless --window was named.
    sdl::WindowStart start;
    start.fullscreen = options.fullscreen;
    start.width = options.windowWidth;
    start.height = options.windowHeight;
    return sdl::OpenWindowScreen(mailbox, start);
}

std::unique_ptr<runtime::Screen> OpenSaver(runtime::Mailbox& mailbox, const saver::Target& target,
                                           std::string& refusal) {
    // Main prints refusal, for example for a window that is not 24-bit true colour.
    return saver::OpenSaverScreen(mailbox, target, refusal);
}

// ClearRootWindow opens its own display connection, so it works apart from the saver screen's.
void ClearRoot() { saver::ClearRootWindow(); }

}  // namespace linuxhost
