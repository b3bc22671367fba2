// The window's parts that need no display (the key codes are the set-1
// table's, platform/parts/tests/set1_keys_test.cpp): the layout of the
// picture, the first window size, and the whole per-frame path on
// SDL's offscreen video driver.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/linux/sdl/window_screen.h"

namespace {

// Each case maps a window size and a renderer texture limit to the 4:3 viewport, the
// whole-multiple size at or above it, and whether the two match.
TEST(FitPicture, KeepsFourByThreeCentredWithAWholeMultipleAtOrAbove) {
    struct Case {
        int width, height, maxTexture;
        SDL_Rect viewport;
        int wholeWidth, wholeHeight;
        bool exact;
    };
    // 1920 x 1080 holds 1440 x 1080 centred at x = (1920 - 1440) / 2 = 240, with whole size 320 x
    // 5 by 200 x 6; 960 x 1000 holds 960 x 720 at y = 140, with 960 x 800; a 2048 limit caps 3200
    // x 2400 at 1920 x 2000, that is 320 x 6 by 200 x 10.
    const Case cases[] = {
        {1600, 1200, 16384, {0, 0, 1600, 1200}, 1600, 1200, true},  // 5 x 6: every pixel whole
        {320, 240, 16384, {0, 0, 320, 240}, 320, 400, false},
        {1920, 1080, 16384, {240, 0, 1440, 1080}, 1600, 1200, false},  // pillarbox
        {960, 1000, 16384, {0, 140, 960, 720}, 960, 800, false},       // letterbox
        {3200, 2400, 2048, {0, 0, 3200, 2400}, 1920, 2000, false},     // bounded by the renderer
        {1, 1, 16384, {0, 0, 1, 1}, 320, 200, false},
    };
    for (const Case& c : cases) {
        const sdl::Layout layout = sdl::FitPicture(c.width, c.height, c.maxTexture);
        EXPECT_EQ(layout.viewport.x, c.viewport.x) << c.width << "x" << c.height;
        EXPECT_EQ(layout.viewport.y, c.viewport.y) << c.width << "x" << c.height;
        EXPECT_EQ(layout.viewport.w, c.viewport.w) << c.width << "x" << c.height;
        EXPECT_EQ(layout.viewport.h, c.viewport.h) << c.width << "x" << c.height;
        EXPECT_EQ(layout.wholeWidth, c.wholeWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layout.wholeHeight, c.wholeHeight) << c.width << "x" << c.height;
        EXPECT_EQ(layout.exact, c.exact) << c.width << "x" << c.height;
    }
}

// Which window systems the environment names, in SDL's order of preference;
// an empty variable names nothing.
TEST(DisplaysNamed, TheWindowSystemsSetAndNotEmptyAndSdlsOwnDriver) {
    struct Case {
        const char *display, *wayland, *driver;
        const char* windowSystems;
        bool sdlDrivers, any;
    };
    // Empty strings count as unset; the last case has x11 only because WAYLAND_DISPLAY is empty,
    // and SDL_VIDEODRIVER is reported on its own.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "", false, false},
        {":0", nullptr, nullptr, "x11", false, true},
        {nullptr, "wayland-0", nullptr, "wayland", false, true},
        {":0", "wayland-0", nullptr, "wayland,x11", false, true},
        {"", "", "", "", false, false},
        {"", nullptr, "offscreen", "", true, true},
        {":1", "", "x11", "x11", true, true},
    };
    for (const Case& c : cases) {
        auto lookup = [&](const char* name) -> const char* {
            if (strcmp(name, "DISPLAY") == 0) return c.display;
            if (strcmp(name, "WAYLAND_DISPLAY") == 0) return c.wayland;
            if (strcmp(name, "SDL_VIDEODRIVER") == 0) return c.driver;
            return nullptr;
        };
        const sdl::NamedDisplays named = sdl::DisplaysNamed(lookup);
        // (unset) tells a null variable from an empty one in failure messages.
        const std::string where = std::string(c.display ? c.display : "(unset)") + " " +
            (c.wayland ? c.wayland : "(unset)") + " " + (c.driver ? c.driver : "(unset)");
        EXPECT_EQ(named.windowSystems, c.windowSystems) << where;
        EXPECT_EQ(named.sdlDrivers, c.sdlDrivers) << where;
        EXPECT_EQ(named.any(), c.any) << where;
    }
}

TEST(InitialScale, LargestWholeMultipleInNineTenthsOfTheDesktop) {
    struct Case {
        int width, height, scale;
    };
    // The cases match a 320 x 240 window per unit of scale inside nine tenths of each side: 1920 x
    // 1080 leaves 1728 x 972, where 4 (1280 x 960) fits and 5 (1600 x 1200) does not; 200 x 100
    // still gets 1.
    const Case cases[] = {
        {1920, 1440, 5}, {1920, 1080, 4}, {1280, 1024, 3}, {1366, 768, 2},
        {3840, 2160, 8}, {640, 480, 1},   {200, 100, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(sdl::InitialScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

// The whole per-frame path on the dummy video driver: at 1600 x 1200 every
// picture pixel is an exact 5 x 6 block of its palette colour; at other
// sizes the letterbox is black and the picture covers the 4:3 area.
TEST(Picture, DrawsThePictureScaledWithTheLetterbox) {
    // The dummy driver needs no display; it is set before SDL_Init, which reads it.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    vga::Palette palette;
    for (int i = 0; i < 256; ++i)
        palette.Set(static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i >> 2) & 63), 63);
    // static keeps the 64000 bytes off the stack.
    static uint8_t frame[64000];
    // The value shifts along both rows and columns, so a misplaced block shows up as a wrong
    // colour.
    for (int i = 0; i < 64000; ++i) frame[i] = static_cast<uint8_t>((i * 7 + i / 320) & 255);
    struct Case {
        int width, height;
    };
    // 1600 x 1200 is the exact case; 1000 x 600 leaves bars beside an 800 x 600 picture at x =
    // 100.
    for (const Case c : {Case{1600, 1200}, Case{1000, 600}}) {
        SDL_Window* window = SDL_CreateWindow("test", 0, 0, c.width, c.height, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        {
            // The inner block destroys the Picture before its renderer.
            sdl::Picture picture(renderer);
            picture.Upload(frame, palette);
            picture.Draw();
            std::vector<uint32_t> pixels(static_cast<size_t>(c.width * c.height));
            // Pitch is width * 4 for 32-bit pixels; masking with 0xFFFFFF below drops the alpha
            // byte.
            ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), c.width * 4), 0);
            const sdl::Layout layout = sdl::FitPicture(c.width, c.height, 16384);
            const SDL_Rect& v = layout.viewport;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const uint32_t got = pixels[static_cast<size_t>(y * c.width + x)] & 0xFFFFFF;
                    const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
                    if (!inside) {
                        ASSERT_EQ(got, 0u) << x << "," << y;
                    } else if (layout.exact) {
                        // Each frame pixel is 5 wide and 6 tall: an offset of (12, 13) inside the
                        // viewport reads frame[2 * 320 + 2].
                        const vga::Rgb want = palette.rgb[frame[(y - v.y) / 6 * 320 + (x - v.x) / 5]];
                        ASSERT_EQ(got, static_cast<uint32_t>(want.r << 16 | want.g << 8 | want.b)) << x << "," << y;
                    } else {
                        // every blue component of the palette is full
                        ASSERT_EQ(got & 0xFF, 0xFFu) << x << "," << y;
                    }
                }
        }
        // Renderer before window, the reverse of creation.
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
}

}  // namespace
