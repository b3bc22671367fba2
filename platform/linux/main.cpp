// quavers: the show, in a window when a display is available, else in the
// terminal it was started from. --help and --version answer and exit;
// --root and --window-id ID (and XSCREENSAVER_WINDOW) make a screen-saver
// run; anything else is a usage error.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/linux/host.h"

namespace {

constexpr char Usage[] = "usage: quavers [--help | --version | --root | --window-id ID]";

constexpr char Help[] =
    "usage: quavers [--help | --version | --root | --window-id ID]\n"
    "\n"
    "Five spinning, shaded 3-D notes advertise a dial-up board, 320 x 200 in\n"
    "256 colours at the PC's own pace. In a window when there is a display\n"
    "(DISPLAY or WAYLAND_DISPLAY), else in this terminal. Hold Esc to end the\n"
    "show; the farewell lines then go to standard output.\n"
    "\n"
    "Keys:\n"
    "  Esc (held)       end the show (so do Ctrl+C, SIGTERM and closing the window)\n"
    "  F11, Alt+Enter   fullscreen on and off (window)\n"
    "  F12, PrintScreen save the picture on screen as a PNG (window) in the\n"
    "                   pictures folder, else in the current folder\n"
    "  Ctrl+Z           suspend (terminal); fg resumes\n"
    "\n"
    "As a screen saver (the show in a window the daemon names; keys are not read,\n"
    "no farewell, SIGTERM ends it at once with exit code 0):\n"
    "  --root           draw into XSCREENSAVER_WINDOW if set, else the root window\n"
    "  --window-id ID   draw into the X window ID (0x hexadecimal or decimal)\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER  the window system SDL uses (offscreen and dummy only when named)\n"
    "  XDG_PICTURES_DIR where F12 saves (else as ~/.config/user-dirs.dirs says)\n"
    "  NO_COLOR         set: the farewell without colours\n"
    "  TERM             the terminal's kind (terminfo): its colours and screens\n"
    "  COLORTERM        truecolor or 24bit: 24-bit colour in the terminal\n"
    "  XSCREENSAVER_WINDOW  the window a screen-saver daemon names: a screen-saver run\n"
    "\n"
    "With neither a display nor a terminal, quavers says so and exits 1;\n"
    "quavers-render writes the show to pictures and videos instead.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(Help, stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("quavers %s\n", QUAVERS_VERSION);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    }
    bool root = false;
    const char* windowId = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--root") == 0) {
            root = true;
        } else if (strcmp(argv[i], "--window-id") == 0 && i + 1 < argc) {
            windowId = argv[++i];
        } else if (strncmp(argv[i], "--window-id=", 12) == 0) {
            windowId = argv[i] + 12;
        } else {
            fprintf(stderr, "%s\n", Usage);
            return 2;
        }
    }
    linuxhost::Options options;
    std::string error;
    if (!saver::ResolveTarget(root, windowId, getenv("XSCREENSAVER_WINDOW"), options.saver, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        // a bad argument is a usage error; a bad variable is not
        return windowId ? 2 : 1;
    }
    return linuxhost::Main(options);
}
