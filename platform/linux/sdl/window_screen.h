// The window host: the show in a resizable SDL2 window.
//
// The picture keeps the PC's 4:3 shape (320 x 200 with tall pixels),
// letterboxed in black. It is scaled nearest-neighbour to the whole
// multiple of 320 x 200 at or just above the space it gets, and that is
// scaled smoothly to the exact size, so whole sizes are crisp and other
// sizes show no uneven pixels. Alt+Enter and F11 toggle desktop
// fullscreen. Keys reach the key table as the PC's set-1 codes.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/sdl/displays_named.h"
#include "platform/parts/palette.h"
#include "platform/parts/pixel_path.h"
#include "platform/runtime/screen.h"

namespace sdl {

// The set-1 bytes of a key press or release (an 0xE0 prefix first for the
// extended keys); 0 for keys the PC keyboard has no code for.
size_t Set1Bytes(SDL_Scancode scancode, bool pressed, uint8_t out[2]);

// Where the picture goes in an output of width x height pixels.
struct Layout {
    SDL_Rect viewport;  // the largest 4:3 rectangle, centred
    int wholeWidth;     // FrameWidth x a whole number, at least the viewport's
    int wholeHeight;    // FrameHeight x a whole number, at least the viewport's
    bool exact;         // the whole multiple is the viewport: one pass
};
// maxTexture bounds the whole multiple (the renderer's largest texture).
Layout FitPicture(int width, int height, int maxTexture);

// The first window size: the largest whole multiple of 320 x 240 that
// takes at most nine tenths of the usable desktop each way (at least 1x).
int InitialScale(int usableWidth, int usableHeight);

// The per-frame path of the window: the palette lookup, the scaling and
// the letterbox. With a renderer that has a graphics processor behind it
// the 320 x 200 picture goes up as a texture and is scaled there (nearest
// to the whole multiple in a target texture, then linear); with SDL's
// software renderer the processor scales it (parts::PixelPath, only the rows
// that changed) into a texture of the output's size, which is then copied
// 1:1. Works with any
// renderer, including the software one of SDL's offscreen video driver:
//
//   SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); SDL_Init(SDL_INIT_VIDEO);
//   window = SDL_CreateWindow("", 0, 0, 960, 720, 0);
//   renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
//   sdl::Picture picture(renderer);
//   picture.Upload(frame, palette); picture.Draw(); SDL_RenderPresent(renderer);
class Picture {
public:
    explicit Picture(SDL_Renderer* renderer);
    // Draws straight into the window's own surface (no renderer), for
    // machines without a graphics processor. Check usable() after.
    explicit Picture(SDL_Window* window);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Looks the 64000 palette indices up into the texture, or keeps them
    // for the processor's scaling (parts::PixelPath: only what changed).
    void Upload(const uint8_t* frame, const vga::Palette& palette);
    // Draws the picture scaled into the output, the rest black.
    void Draw();
    // Shows what Draw drew (without a renderer: the rows that changed).
    void Present();
    // The output lost what was drawn (exposed): the next Draw and Present
    // redo all of it.
    void Invalidate();
    bool software() const { return software_; }
    bool usable() const { return renderer_ || window_; }

private:
    void DrawScaledOnProcessor(const Layout& layout, int width, int height);

    void DrawIntoSurface();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Window* window_ = nullptr;
    bool software_ = false;
    // software: the frame and palette uploaded, and the way to the pixels
    std::vector<uint8_t> frame_;
    vga::Palette palette_;
    parts::PixelPath path_;
    SDL_Texture* scaled_ = nullptr;  // the output-size picture (renderer)
    // the window's surface drawn into, and the rows of it to put up
    SDL_Surface* surface_ = nullptr;
    void* surfacePixels_ = nullptr;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    std::vector<SDL_Rect> updates_;
    bool presentAll_ = true;
    SDL_Texture* texture_ = nullptr;        // the 320 x 200 picture (graphics processor)
    SDL_Texture* wholeMultiple_ = nullptr;  // the nearest-neighbour whole multiple
    int wholeWidth_ = 0, wholeHeight_ = 0;
    int maxTexture_ = 0;
    bool targets_ = false;
};

// True when the renderer draws with a graphics library that rasterises on
// the processor (llvmpipe, softpipe, swrast): SDL's own software renderer
// does this job with less work.
bool SoftwareRasteriser(SDL_Renderer* renderer);

// How the window starts.
struct WindowStart {
    bool fullscreen = false;  // desktop fullscreen (F11 and Alt+Enter leave it)
    // The window's first size in pixels; 0: the largest whole multiple of
    // 320 x 240 that takes at most nine tenths of the desktop.
    int width = 0, height = 0;
};

// The window screen, or null when SDL finds no display.
std::unique_ptr<runtime::Screen> OpenWindowScreen(runtime::Mailbox& mailbox, const WindowStart& start = {});

}  // namespace sdl
