// quavers-dos-frame-match: do screenshots of the DOS build show frames
// that the headless host draws?
//
//   quavers-dos-frame-match [--nearest] [--board-name NAME] [--board-number NUMBER] CAPTURE.png...
//
// Each CAPTURE.png is a 320 x 200 picture with an 8-bit palette, as
// DOSBox's S3 machine captures the graphics mode. The tool searches every
// state a frame can show: angleY a multiple of 8 (0..1016), wavePhase
// 0..255 and either banner text (of the board named, else the default's). A capture matches when one state gives the
// same palette index in every pixel and its palette is the show's start-up
// palette. One line per capture tells the state it matched, or that none
// did (with --nearest: the state with the fewest differing pixels). Exit
// code 0 when every capture matched, 1 when one did not, 2 for a file it
// cannot read.
//
// The banner is drawn last and in colour 255, so a text can only be on show
// if all its pixels are 255 in the capture. WaveTable repeats every 128
// entries, so wavePhase p and p + 128 draw the same notes and only 0..127
// are drawn, once each for all captures; a frame is compared through a hash
// first and then byte for byte.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "engine/frame.h"
#include "media/png_read.h"
#include "platform/headless/headless_host.h"

namespace {

struct Capture {
    std::vector<uint8_t> pixels;  // FrameBytes palette indices
    uint8_t palette[256][3] = {};
    int paletteSize = 0;
};

bool ReadCapture(const char* path, Capture& capture, std::string& error) {
    pictures::PngFile png;
    if (!pictures::ReadPng(path, png, error)) return false;
    if (png.width != FrameWidth || png.height != FrameHeight || png.colourType != PNG_COLOR_TYPE_PALETTE ||
        png.bitDepth != 8) {
        char why[160];
        snprintf(why, sizeof why, "%s is %ux%u, colour type %d, depth %d; want 320x200 with an 8-bit palette", path,
                 static_cast<unsigned>(png.width), static_cast<unsigned>(png.height), png.colourType, png.bitDepth);
        error = why;
        return false;
    }
    capture.paletteSize = static_cast<int>(png.palette.size());
    for (int i = 0; i < capture.paletteSize && i < 256; ++i) {
        capture.palette[i][0] = png.palette[i].red;
        capture.palette[i][1] = png.palette[i].green;
        capture.palette[i][2] = png.palette[i].blue;
    }
    // the indices as the file holds them
    capture.pixels = std::move(png.pixels);
    return true;
}

// The start-up palette in 6-bit components; the capture holds 8-bit ones
// whose top six bits are the DAC's.
int PaletteMismatches(const Capture& capture) {
    if (capture.paletteSize != 256) return 256;
    int wrong = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t want[3] = {static_cast<uint8_t>(i == 255 ? 63 : 0), static_cast<uint8_t>(i == 255 ? 63 : i >> 2),
                                 static_cast<uint8_t>(i == 255 ? 63 : i >> 3)};
        for (int c = 0; c < 3; ++c)
            if ((capture.palette[i][c] >> 2) != want[c]) {
                ++wrong;
                break;
            }
    }
    return wrong;
}

void SetBanner(int text) {
    driverState.textNumber = static_cast<int16_t>(text);
    driverState.textStartX = Board.textStarts[text - 1];
    driverState.textTimer = 0;
}

// The notes with the banner mask's pixels set to 255.
void Compose(const uint8_t* notes, const uint8_t* mask, uint8_t* out) {
    for (int i = 0; i < FrameBytes; ++i) out[i] = mask[i] == 255 ? 255 : notes[i];
}

// FNV-1a over 64-bit words: a prefilter only, every hit is compared byte
// for byte.
uint64_t Hash(const uint8_t* pixels) {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < FrameBytes; i += 8) {
        uint64_t word;
        memcpy(&word, pixels + i, sizeof word);
        h = (h ^ word) * 1099511628211ull;
    }
    return h;
}

struct Search {
    const char* path;
    Capture capture;
    bool text[3] = {};
    uint64_t hash = 0;
    bool found = false;
    int angle = -1, phase = -1, textNumber = 0;
    int nearestDiffer = 64001;
};

}  // namespace

int main(int argc, char** argv) {
    bool nearest = false;
    const char* boardName = nullptr;
    const char* boardNumber = nullptr;
    std::vector<Search> searches;
    for (int a = 1; a < argc; ++a) {
        if (strcmp(argv[a], "--nearest") == 0) {
            nearest = true;
            continue;
        }
        const bool name = strcmp(argv[a], "--board-name") == 0, number = strcmp(argv[a], "--board-number") == 0;
        if ((name || number) && a + 1 < argc) {
            const char* value = argv[++a];
            if (name ? !BoardNameInRule(value) : !BoardNumberInRule(value)) {
                fprintf(stderr, "quavers-dos-frame-match: invalid %s\n", argv[a - 1]);
                return 2;
            }
            (name ? boardName : boardNumber) = value;
            continue;
        }
        searches.emplace_back();
        searches.back().path = argv[a];
    }
    if (searches.empty()) {
        fprintf(stderr,
                "usage: quavers-dos-frame-match [--nearest] [--board-name NAME] [--board-number NUMBER] "
                "CAPTURE.png...\n");
        return 2;
    }
    for (Search& search : searches) {
        std::string error;
        if (!ReadCapture(search.path, search.capture, error)) {
            fprintf(stderr, "quavers-dos-frame-match: %s\n", error.c_str());
            return 2;
        }
        search.hash = Hash(search.capture.pixels.data());
    }

    // One frame on the headless host builds the wave and angle tables.
    headless::Script script;
    script.ticks = {0};
    script.escFrame = 1;
    script.board = MakeBoard(boardName, boardNumber);
    if (headless::Run(script) != 0) {
        fprintf(stderr, "quavers-dos-frame-match: the headless run failed\n");
        return 2;
    }

    static uint8_t notes[FrameBytes];
    static uint8_t frame[FrameBytes];
    static uint8_t masks[3][FrameBytes];
    FrameBuffer = notes;
    for (int text = 1; text <= 2; ++text) {
        memset(notes, 0, sizeof notes);
        SetBanner(text);
        DrawBanner(0);
        memcpy(masks[text], notes, sizeof notes);
        for (Search& search : searches) {
            bool consistent = true;
            for (int i = 0; i < FrameBytes && consistent; ++i)
                if (masks[text][i] == 255 && search.capture.pixels[i] != 255) consistent = false;
            search.text[text] = consistent;
        }
    }

    size_t unmatched = searches.size();
    for (int angle = 0; angle < 1024 && unmatched != 0; angle += 8) {
        for (int phase = 0; phase < 128 && unmatched != 0; ++phase) {
            memset(notes, 0, sizeof notes);
            driverState.angleY = static_cast<int16_t>(angle);
            driverState.wavePhase = static_cast<uint8_t>(phase);
            DrawNotes();
            for (int text = 1; text <= 2; ++text) {
                bool wanted = false;
                for (const Search& search : searches) wanted |= !search.found && search.text[text];
                if (!wanted) continue;
                Compose(notes, masks[text], frame);
                const uint64_t hash = Hash(frame);
                for (Search& search : searches) {
                    if (search.found || !search.text[text] || search.hash != hash) continue;
                    if (memcmp(frame, search.capture.pixels.data(), sizeof frame) != 0) continue;
                    search.found = true;
                    search.angle = angle;
                    search.phase = phase;
                    search.textNumber = text;
                    --unmatched;
                }
            }
        }
    }

    // The nearest state of each capture that matched nothing, for a report.
    if (nearest && unmatched != 0) {
        for (int angle = 0; angle < 1024; angle += 8) {
            for (int phase = 0; phase < 128; ++phase) {
                memset(notes, 0, sizeof notes);
                driverState.angleY = static_cast<int16_t>(angle);
                driverState.wavePhase = static_cast<uint8_t>(phase);
                DrawNotes();
                for (Search& search : searches) {
                    if (search.found) continue;
                    for (int text = 1; text <= 2; ++text) {
                        if (!search.text[text]) continue;
                        Compose(notes, masks[text], frame);
                        int differ = 0;
                        for (int i = 0; i < FrameBytes; ++i) differ += frame[i] != search.capture.pixels[i];
                        if (differ < search.nearestDiffer) {
                            search.nearestDiffer = differ;
                            search.angle = angle;
                            search.phase = phase;
                            search.textNumber = text;
                        }
                    }
                }
            }
        }
    }
    FrameBuffer = nullptr;

    bool all = true;
    for (const Search& search : searches) {
        const int paletteWrong = PaletteMismatches(search.capture);
        const bool match = search.found && paletteWrong == 0;
        all = all && match;
        printf("%s: ", search.path);
        if (search.found)
            printf("frame of angleY=%d wavePhase=%d (or %d) text=%d", search.angle, search.phase, search.phase + 128,
                   search.textNumber);
        else if (!search.text[1] && !search.text[2])
            printf("no frame: no banner text is on show");
        else if (nearest)
            printf("no frame; nearest angleY=%d wavePhase=%d (or %d) text=%d with %d pixels differing", search.angle,
                   search.phase, search.phase + 128, search.textNumber, search.nearestDiffer);
        else
            printf("no frame");
        printf("; %d palette entries differ: %s\n", paletteWrong, match ? "MATCH" : "NO MATCH");
    }
    return all ? 0 : 1;
}
