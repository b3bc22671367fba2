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

#include <memory>

#include "platform/native/link.h"
#include "platform/native/palette.h"

namespace sdl {

// The set-1 bytes of a key press or release (an 0xE0 prefix first for the
// extended keys); 0 for keys the PC keyboard has no code for.
size_t Set1Bytes(SDL_Scancode scancode, bool pressed, uint8_t out[2]);

// Where the picture goes in an output of width x height pixels.
struct Layout {
    SDL_Rect viewport;     // the largest 4:3 rectangle, centred
    int wholeWidth;        // 320 x a whole number, at least the viewport's
    int wholeHeight;       // 200 x a whole number, at least the viewport's
    bool exact;            // the whole multiple is the viewport: one pass
};
// maxTexture bounds the whole multiple (the renderer's largest texture).
Layout FitPicture(int width, int height, int maxTexture);

// The first window size: the largest whole multiple of 320 x 240 that
// takes at most nine tenths of the usable desktop each way (at least 1x).
int InitialScale(int usableWidth, int usableHeight);

// The per-frame path of the window: the palette lookup into a streaming
// texture, the scaling and the letterbox. Works with any renderer,
// including the software renderer of SDL's offscreen video driver:
//
//   SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1); SDL_Init(SDL_INIT_VIDEO);
//   window = SDL_CreateWindow("", 0, 0, 960, 720, 0);
//   renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
//   sdl::Picture picture(renderer);
//   picture.Upload(frame, palette); picture.Draw(); SDL_RenderPresent(renderer);
class Picture {
public:
    explicit Picture(SDL_Renderer* renderer);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Converts the 64000 palette indices to the streaming texture.
    void Upload(const uint8_t* frame, const native::Palette& palette);
    // Clears the output to black and draws the texture into it, scaled.
    void Draw();

private:
    SDL_Renderer* renderer_;
    SDL_Texture* frame_ = nullptr;
    SDL_Texture* whole_ = nullptr;  // the nearest-neighbour whole multiple
    int wholeWidth_ = 0, wholeHeight_ = 0;
    int maxTexture_ = 0;
    bool targets_ = false;
    uint32_t argb_[256] = {};
};

// The window backend for the native host, or null when SDL finds no
// display.
std::unique_ptr<native::Screen> OpenWindowScreen(native::Link& link);

}  // namespace sdl
