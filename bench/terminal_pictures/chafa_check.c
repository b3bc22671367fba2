/* chafa_check: is libchafa's picture output exact and fast enough for the
 * show? Reads a 320 x 200 PNG (a frame of quavers-render --png), scales it
 * to 960 x 720 by nearest pixels (as the terminal screen does), has a chafa
 * canvas of 120 x 45 cells of 8 x 16 pixels print it as kitty graphics,
 * sixel and an iTerm2 image, decodes the kitty and sixel bytes back into
 * pixels and reports, for each: milliseconds a frame, bytes a frame, the
 * largest channel difference and the pixels off by more than the
 * protocol's step (0 for kitty, 2 for sixel's percentages).
 *
 *   cc -O2 chafa_check.c $(pkg-config --cflags --libs chafa libpng) -o chafa_check
 *   ./chafa_check frame.png [frames]
 */
#include <chafa.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { W = 960, H = 720, CellW = 8, CellH = 16 };

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

/* The kitty image's pixels (RGB or RGBA as f= says) into out (W x H RGB). */
static int DecodeKitty(const char* s, size_t n, unsigned char* out) {
    unsigned char* data = malloc(n);
    size_t length = 0;
    unsigned bits = 0;
    int count = 0, format = 32, width = 0, height = 0;
    for (size_t i = 0; i + 2 < n; ++i) {
        if (s[i] != '\x1b' || s[i + 1] != '_' || s[i + 2] != 'G') continue;
        size_t j = i + 3;
        const char* keys = s + j;
        while (j < n && s[j] != ';' && s[j] != '\x1b') ++j;
        if (strstr(keys, "f=24") && strstr(keys, "f=24") < s + j) format = 24;
        const char* sw = strstr(keys, "s=");
        const char* sv = strstr(keys, "v=");
        if (sw && sw < s + j) width = atoi(sw + 2);
        if (sv && sv < s + j) height = atoi(sv + 2);
        /* each chunk is its own base64 text */
        bits = 0;
        count = 0;
        for (j += s[j] == ';'; j < n && s[j] != '\x1b'; ++j) {
            const int v = Digit(s[j]);
            if (v < 0) continue;
            bits = bits << 6 | (unsigned)v;
            count += 6;
            if (count >= 8) {
                count -= 8;
                data[length++] = (unsigned char)(bits >> count);
            }
        }
        i = j;
    }
    const int step = format / 8;
    if (width != W || height != H || length < (size_t)W * H * step) {
        fprintf(stderr, "kitty: %d x %d, %zu bytes of data\n", width, height, length);
        free(data);
        return 0;
    }
    for (size_t p = 0; p < (size_t)W * H; ++p) memcpy(out + p * 3, data + p * step, 3);
    free(data);
    return 1;
}

/* A sixel image drawn onto out (W x H RGB), registers as percentages. */
static int DecodeSixel(const char* s, size_t n, unsigned char* out) {
    static unsigned char registers[1024][3];
    const char* p = memchr(s, 'q', n);
    if (!p) return 0;
    const char* end = s + n;
    int x = 0, y = 0, colour = 0;
    ++p;
    while (p < end && *p != '\x1b') {
        const char c = *p++;
        if (c == '"') {
            while (p < end && ((*p >= '0' && *p <= '9') || *p == ';')) ++p;
        } else if (c == '#') {
            colour = (int)strtol(p, (char**)&p, 10);
            if (*p == ';') {
                int v[4];
                for (int k = 0; k < 4; ++k) v[k] = (int)strtol(p + 1, (char**)&p, 10);
                for (int k = 0; k < 3; ++k) registers[colour & 1023][k] = (unsigned char)((v[k + 1] * 255 + 50) / 100);
            }
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            y += 6;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            int repeat = 1;
            char six = c;
            if (c == '!') {
                repeat = (int)strtol(p, (char**)&p, 10);
                six = *p++;
            }
            for (int r = 0; r < repeat; ++r, ++x)
                for (int b = 0; b < 6; ++b)
                    if (((six - '?') >> b & 1) && x < W && y + b < H)
                        memcpy(out + ((size_t)(y + b) * W + x) * 3, registers[colour & 1023], 3);
        }
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: chafa_check frame.png [frames]\n");
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 30;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) return 1;
    image.format = PNG_FORMAT_RGB;
    unsigned char* small = malloc(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, NULL, small, 0, NULL)) return 1;
    unsigned char* rgb = malloc((size_t)W * H * 3);
    unsigned char* rgba = malloc((size_t)W * H * 4);
    unsigned char* shown = malloc((size_t)W * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const unsigned char* from = small + ((size_t)(y * 200 / H) * image.width + (size_t)(x * 320 / W)) * 3;
            memcpy(rgb + ((size_t)y * W + x) * 3, from, 3);
            memcpy(rgba + ((size_t)y * W + x) * 4, from, 3);
            rgba[((size_t)y * W + x) * 4 + 3] = 255;
        }
    char* kittyEnv[] = {"TERM=xterm-kitty", NULL};
    /* a terminal that chafa's database knows to draw sixel */
    char* xtermEnv[] = {"TERM=mlterm", NULL};
    char* itermEnv[] = {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app", NULL};
    struct {
        const char* name;
        ChafaPixelMode mode;
        char** env;
        int tolerance;
    } modes[] = {{"kitty", CHAFA_PIXEL_MODE_KITTY, kittyEnv, 0},
                 {"sixel", CHAFA_PIXEL_MODE_SIXELS, xtermEnv, 2},
                 {"iterm2", CHAFA_PIXEL_MODE_ITERM2, itermEnv, 0}};
    printf("libchafa %d.%d.%d, %d x %d, %d frames each\n", CHAFA_MAJOR_VERSION, CHAFA_MINOR_VERSION,
           CHAFA_MICRO_VERSION, W, H, frames);
    for (size_t m = 0; m < sizeof modes / sizeof modes[0]; ++m) {
        ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), modes[m].env);
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_pixel_mode(config, modes[m].mode);
        chafa_canvas_config_set_geometry(config, W / CellW, H / CellH);
        chafa_canvas_config_set_cell_geometry(config, CellW, CellH);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        ChafaCanvas* canvas = chafa_canvas_new(config);
        GString* out = NULL;
        const double start = Now();
        for (int f = 0; f < frames; ++f) {
            if (out) g_string_free(out, TRUE);
            chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba, W, H, W * 4);
            out = chafa_canvas_print(canvas, info);
        }
        const double ms = (Now() - start) * 1000 / frames;
        memset(shown, 0, (size_t)W * H * 3);
        int decoded = 0;
        if (modes[m].mode == CHAFA_PIXEL_MODE_KITTY) decoded = DecodeKitty(out->str, out->len, shown);
        if (modes[m].mode == CHAFA_PIXEL_MODE_SIXELS) decoded = DecodeSixel(out->str, out->len, shown);
        long off = 0;
        int worst = 0;
        if (decoded)
            for (size_t i = 0; i < (size_t)W * H * 3; i += 3) {
                int most = 0;
                for (int k = 0; k < 3; ++k) {
                    const int d = abs((int)shown[i + k] - (int)rgb[i + k]);
                    if (d > most) most = d;
                }
                if (most > worst) worst = most;
                if (most > modes[m].tolerance) ++off;
            }
        printf("%-6s %7.1f ms/frame %9zu bytes/frame", modes[m].name, ms, out->len);
        if (decoded)
            printf("  worst channel difference %3d, pixels off by more than %d: %ld of %d\n", worst, modes[m].tolerance,
                   off, W * H);
        else
            printf("  (not decoded here: %.40s...)\n", out->len > 8 ? out->str : "");
        g_string_free(out, TRUE);
        chafa_canvas_unref(canvas);
        chafa_canvas_config_unref(config);
        chafa_term_info_unref(info);
    }
    return 0;
}
