// quavers_frozen_show FRAME [PICTURE]: the program in its terminal, every
// frame taking the least step and the picture frozen at frame FRAME, for the
// tests that compare a real terminal's pixels with the headless frame.
// PICTURE is --terminal-picture's value (default auto). Esc ends it as
// always.
#include <stdio.h>
#include <stdlib.h>

#include "platform/linux/host.h"
#include "platform/linux/terminal/picture_choice.h"

int main(int argc, char** argv) {
    linuxhost::Options options;
    char* end = nullptr;
    const unsigned long frame = argc >= 2 ? strtoul(argv[1], &end, 10) : 0;
    if (argc < 2 || argc > 3 || end == argv[1] || *end != '\0' || frame < 1 || frame > 100000 ||
        (argc == 3 && !terminal::ParsePictureRequest(argv[2], options.terminalPicture))) {
        fprintf(stderr, "usage: quavers_frozen_show FRAME [auto|kitty|sixel|iterm2|blocks]\n");
        return 2;
    }
    options.freezeFrame = static_cast<uint32_t>(frame);
    options.screen = "terminal";
    return linuxhost::Main(options);
}
