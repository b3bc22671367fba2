// quavers-dos-frame-match: does a screenshot of the DOS build show a frame
// that the headless host draws?
//
//   quavers-dos-frame-match CAPTURE.png
//
// CAPTURE.png is a 320 x 200 picture with an 8-bit palette, as DOSBox's S3
// machine captures the graphics mode. The tool searches every state a frame
// can show: angleY a multiple of 8 (0..1016), wavePhase 0..255 and either
// banner text, and passes (exit 0) when one of them gives the same palette
// index in every pixel. It also checks that the capture's palette is the
// show's start-up palette. Otherwise it names the nearest state and the
// number of differing pixels, and exits 1; 2 for a file it cannot read.
//
// The banner is drawn last and in colour 255, so a text can only be on show
// if all its pixels are 255 in the capture; only the consistent texts are
// searched. WaveTable repeats every 128 entries, so wavePhase p and p + 128
// draw the same notes and only 0..127 need drawing.
#include <png.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/headless/headless_host.h"

namespace {

struct Capture {
    std::vector<uint8_t> pixels;  // 64000 palette indices
    uint8_t palette[256][3] = {};
    int paletteSize = 0;
};

bool ReadCapture(const char* path, Capture& capture, std::string& error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    FILE* file = fopen(path, "rb");
    if (!file) {
        error = std::string("cannot open ") + path;
        return false;
    }
    // The low-level reader keeps the indices as they are.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        fclose(file);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        error = std::string(path) + " is not a readable PNG";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (width != 320 || height != 200 || colourType != PNG_COLOR_TYPE_PALETTE || depth != 8) {
        char why[160];
        snprintf(why, sizeof why, "%s is %ux%u, colour type %d, depth %d; want 320x200 with an 8-bit palette", path,
                 static_cast<unsigned>(width), static_cast<unsigned>(height), colourType, depth);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        error = why;
        return false;
    }
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    capture.paletteSize = count;
    for (int i = 0; i < count && i < 256; ++i) {
        capture.palette[i][0] = entries[i].red;
        capture.palette[i][1] = entries[i].green;
        capture.palette[i][2] = entries[i].blue;
    }
    capture.pixels.assign(64000, 0);
    std::vector<png_bytep> rows(200);
    for (int y = 0; y < 200; ++y) rows[y] = capture.pixels.data() + y * 320;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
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
    driverState.textStartX = static_cast<uint8_t>(text == 1 ? 35 : 50);
    driverState.textTimer = 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: quavers-dos-frame-match CAPTURE.png\n");
        return 2;
    }
    Capture capture;
    std::string error;
    if (!ReadCapture(argv[1], capture, error)) {
        fprintf(stderr, "quavers-dos-frame-match: %s\n", error.c_str());
        return 2;
    }

    // One frame on the headless host builds the wave and angle tables.
    headless::Script script;
    script.ticks = {0};
    script.escFrame = 1;
    if (headless::Run(script) != 0) {
        fprintf(stderr, "quavers-dos-frame-match: the headless run failed\n");
        return 2;
    }

    static uint8_t frame[64000];
    FrameBuffer = frame;

    // Texts whose every banner pixel is 255 in the capture.
    std::vector<int> texts;
    std::vector<uint8_t> masks[3];
    for (int text = 1; text <= 2; ++text) {
        memset(frame, 0, sizeof frame);
        SetBanner(text);
        DrawBanner(0);
        masks[text].assign(frame, frame + 64000);
        bool consistent = true;
        for (int i = 0; i < 64000 && consistent; ++i)
            if (masks[text][i] == 255 && capture.pixels[i] != 255) consistent = false;
        if (consistent) texts.push_back(text);
    }

    int bestDiffer = 64001, bestAngle = -1, bestPhase = -1, bestText = 0;
    for (int text : texts) {
        const uint8_t* mask = masks[text].data();
        for (int angle = 0; angle < 1024; angle += 8) {
            for (int phase = 0; phase < 128; ++phase) {
                memset(frame, 0, sizeof frame);
                driverState.angleY = static_cast<int16_t>(angle);
                driverState.wavePhase = static_cast<uint8_t>(phase);
                DrawNotes();
                int differ = 0;
                for (int i = 0; i < 64000; ++i) {
                    const uint8_t want = mask[i] == 255 ? 255 : frame[i];
                    differ += want != capture.pixels[i];
                }
                if (differ < bestDiffer) {
                    bestDiffer = differ;
                    bestAngle = angle;
                    bestPhase = phase;
                    bestText = text;
                }
            }
        }
    }
    FrameBuffer = nullptr;

    const int paletteWrong = PaletteMismatches(capture);
    if (texts.empty()) {
        printf("no banner text is on show in %s\n", argv[1]);
        return 1;
    }
    printf("nearest state: angleY=%d wavePhase=%d (or %d) text=%d, %d pixels differ; %d palette entries differ\n",
           bestAngle, bestPhase, bestPhase + 128, bestText, bestDiffer, paletteWrong);
    return bestDiffer == 0 && paletteWrong == 0 ? 0 : 1;
}
