// quavers: the show, in a window when a display is available, else in the
// terminal it was started from. --help and --version answer and exit;
// --terminal-picture chooses how the terminal draws; anything else is a
// usage error.
#include <stdio.h>
#include <string.h>

#include <stdlib.h>

#include "platform/linux/host.h"
#include "platform/linux/terminal/picture_choice.h"

namespace {

constexpr char Usage[] = "usage: quavers [--help | --version | --terminal-picture=auto|kitty|sixel|iterm2|blocks]";

constexpr char Help[] =
    "usage: quavers [--help | --version | --terminal-picture=auto|kitty|sixel|iterm2|blocks]\n"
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
    "Options:\n"
    "  --terminal-picture=auto|kitty|sixel|iterm2|blocks\n"
    "                   how the terminal draws the picture: in its own pixels\n"
    "                   (kitty graphics, sixel, iTerm2 image) or with half\n"
    "                   blocks; auto (the default) asks the terminal\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER  the window system SDL uses (offscreen and dummy only when named)\n"
    "  XDG_PICTURES_DIR where F12 saves (else as ~/.config/user-dirs.dirs says)\n"
    "  NO_COLOR         set: the farewell without colours\n"
    "  TERM             the terminal's kind (terminfo): its colours and screens\n"
    "  COLORTERM        truecolor or 24bit: 24-bit colour in the terminal\n"
    "  QUAVERS_TERMINAL_PICTURE  as --terminal-picture, when it is not given\n"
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
    linuxhost::Options options;
    const char* environment = getenv(terminal::PictureEnvironment);
    if (environment && *environment && !terminal::ParsePictureRequest(environment, options.terminalPicture)) {
        fprintf(stderr, "quavers: %s must be auto, kitty, sixel, iterm2 or blocks\n", terminal::PictureEnvironment);
        return 2;
    }
    constexpr char PictureOption[] = "--terminal-picture=";
    if (argc == 2 && strncmp(argv[1], PictureOption, sizeof PictureOption - 1) == 0 &&
        terminal::ParsePictureRequest(argv[1] + sizeof PictureOption - 1, options.terminalPicture))
        --argc;
    if (argc > 1) {
        fprintf(stderr, "%s\n", Usage);
        return 2;
    }
    return linuxhost::Main(options);
}
