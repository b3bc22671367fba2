// banner_reference.exe DIR: what the window must show, from the headless
// host, for the window tests under wine: DIR/text1.pgm and DIR/text2.pgm,
// the first frame with banner text 1 and with text 2 as 320 x 200 masks
// (255 where the banner's white is), and DIR/palette.txt, the show's 256
// colours as the window draws them (#RRGGBB, one a line).
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "platform/parts/vga.h"
#include "platform/headless/headless_host.h"

namespace {

struct Shot {
    std::vector<uint8_t> frame;
    uint8_t palette[256][3];
};

void Capture(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t, void* user) {
    auto* shot = static_cast<Shot*>(user);
    shot->frame.assign(frame, frame + 64000);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) shot->palette[i][c] = palette[i][c];
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: banner_reference DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::set<std::string> colours;
    for (int text = 1; text <= 2; ++text) {
        headless::Script script;
        script.ticks = {text == 1 ? 0u : 149u};  // a step of 150 switches to text 2
        Shot shot;
        headless::Hooks hooks;
        hooks.present = Capture;
        hooks.user = &shot;
        headless::Run(script, hooks);
        if (shot.frame.size() != 64000) {
            fprintf(stderr, "banner_reference: no frame\n");
            return 1;
        }
        std::string pgm = "P5\n320 200\n255\n";
        for (uint8_t p : shot.frame) pgm += static_cast<char>(p == 255 ? 255 : 0);
        if (!WriteFile(dir + "/text" + std::to_string(text) + ".pgm", pgm)) {
            fprintf(stderr, "banner_reference: cannot write to %s\n", dir.c_str());
            return 1;
        }
        for (int i = 0; i < 256; ++i) {
            char colour[8];
            snprintf(colour, sizeof colour, "#%02X%02X%02X", vga::Scale6To8(shot.palette[i][0]),
                     vga::Scale6To8(shot.palette[i][1]), vga::Scale6To8(shot.palette[i][2]));
            colours.insert(colour);
        }
    }
    std::string list;
    for (const std::string& c : colours) list += c + "\n";
    return WriteFile(dir + "/palette.txt", list) ? 0 : 1;
}
