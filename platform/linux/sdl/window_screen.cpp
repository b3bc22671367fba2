#include "platform/linux/sdl/window_screen.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <string>

#include "platform/parts/picture_fit.h"
#include "platform/parts/set1_keys.h"
#include "platform/linux/sdl/screenshots.h"

namespace sdl {

// SDL's scan codes are the USB HID usages of the set-1 table.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_LCTRL == 0xE0);

size_t Set1Bytes(SDL_Scancode scancode, bool pressed, uint8_t out[2]) {
    return set1::BytesForUsage(static_cast<uint16_t>(scancode), pressed, out);
}

Layout FitPicture(int width, int height, int maxTexture) {
    Layout layout{};
    const parts::Viewport v = parts::FitFourByThree(width, height);
    const int w = v.width, h = v.height;
    layout.viewport = SDL_Rect{v.x, v.y, w, h};
    int a = (w + FrameWidth - 1) / FrameWidth, b = (h + FrameHeight - 1) / FrameHeight;
    if (maxTexture >= FrameWidth && a > maxTexture / FrameWidth) a = maxTexture / FrameWidth;
    if (maxTexture >= FrameHeight && b > maxTexture / FrameHeight) b = maxTexture / FrameHeight;
    layout.wholeWidth = FrameWidth * a;
    layout.wholeHeight = FrameHeight * b;
    layout.exact = layout.wholeWidth == w && layout.wholeHeight == h;
    return layout;
}

int InitialScale(int usableWidth, int usableHeight) { return parts::InitialScale(usableWidth, usableHeight); }

Picture::Picture(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        maxTexture_ =
            info.max_texture_width < info.max_texture_height ? info.max_texture_width : info.max_texture_height;
    }
    if (software_) {
        frame_.assign(FrameBytes, 0);
        return;
    }
    texture_ =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FrameWidth, FrameHeight);
    if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
}

Picture::Picture(SDL_Window* window) : software_(true) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0xFF0000u ||
        surface->format->Gmask != 0xFF00u || surface->format->Bmask != 0xFFu)
        return;
    window_ = window;
    frame_.assign(FrameBytes, 0);
}

void Picture::DrawIntoSurface() {
    updates_.clear();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const Layout layout = FitPicture(surface->w, surface->h, 1 << 30);
    const SDL_Rect& v = layout.viewport;
    // a new surface (the window's size changed) holds nothing drawn yet
    if (surface != surface_ || surface->pixels != surfacePixels_ || surface->w != surfaceWidth_ ||
        surface->h != surfaceHeight_ || path_.width() != v.w || path_.height() != v.h) {
        surface_ = surface;
        surfacePixels_ = surface->pixels;
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        path_.Resize(v.w, v.h);
        path_.Invalidate();
        SDL_FillRect(surface, nullptr, 0);  // the letterbox
        presentAll_ = true;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    uint32_t* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                   static_cast<ptrdiff_t>(v.y) * surface->pitch) +
        v.x;
    path_.Draw(frame_.data(), palette_, origin, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (presentAll_) return;
    for (const parts::RowSpan& span : path_.changed())
        updates_.push_back(SDL_Rect{v.x, v.y + span.first, v.w, span.count});
}

void Picture::Invalidate() {
    path_.Invalidate();
    presentAll_ = true;
    surface_ = nullptr;  // the letterbox too
}

void Picture::Present() {
    if (window_) {
        // only the rows that changed go to the window system
        if (presentAll_)
            SDL_UpdateWindowSurface(window_);
        else if (!updates_.empty())
            SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
        presentAll_ = false;
        return;
    }
    if (renderer_) SDL_RenderPresent(renderer_);
}

Picture::~Picture() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (wholeMultiple_) SDL_DestroyTexture(wholeMultiple_);
    if (texture_) SDL_DestroyTexture(texture_);
}

void Picture::Upload(const uint8_t* frame, const vga::Palette& palette) {
    if (software_) {
        // converted and scaled where it changed when drawn
        memcpy(frame_.data(), frame, FrameBytes);
        palette_ = palette;
        return;
    }
    uint32_t colours[256];
    parts::ArgbColours(palette, colours);
    void* pixels = nullptr;
    int pitch = 0;
    if (!renderer_ || !texture_ || SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < FrameHeight; ++y)
        parts::ArgbPixels(
            frame + y * FrameWidth, colours,
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch), FrameWidth);
    SDL_UnlockTexture(texture_);
}

void Picture::DrawScaledOnProcessor(const Layout& layout, int width, int height) {
    const SDL_Rect& v = layout.viewport;
    if (!scaled_ || path_.width() != v.w || path_.height() != v.h) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, v.w, v.h);
        path_.Resize(v.w, v.h);
        path_.Invalidate();
    }
    // only the letterbox needs clearing: the picture covers the rest
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const parts::Letterbox box = parts::LetterboxAround(width, height, parts::Viewport{v.x, v.y, v.w, v.h});
    for (int i = 0; i < box.count; ++i) {
        const SDL_Rect bar{box.bars[i].x, box.bars[i].y, box.bars[i].width, box.bars[i].height};
        SDL_RenderFillRect(renderer_, &bar);
    }
    if (!scaled_) return;
    // the texture keeps the picture: only the rows that changed go up
    path_.Draw(frame_.data(), palette_);
    for (const parts::RowSpan& span : path_.changed()) {
        const SDL_Rect rows{0, span.first, v.w, span.count};
        SDL_UpdateTexture(scaled_, &rows, path_.pixels() + static_cast<ptrdiff_t>(span.first) * v.w, v.w * 4);
    }
    SDL_RenderCopy(renderer_, scaled_, nullptr, &v);
}

void Picture::Draw() {
    if (window_) {
        DrawIntoSurface();
        return;
    }
    if (!renderer_) return;
    int width = 0, height = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const Layout layout = FitPicture(width, height, maxTexture_);
    if (software_) {
        DrawScaledOnProcessor(layout, width, height);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!texture_) return;
    if (layout.exact || !targets_) {
        SDL_RenderCopy(renderer_, texture_, nullptr, &layout.viewport);
        return;
    }
    if (!wholeMultiple_ || wholeWidth_ != layout.wholeWidth || wholeHeight_ != layout.wholeHeight) {
        if (wholeMultiple_) SDL_DestroyTexture(wholeMultiple_);
        wholeMultiple_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           layout.wholeWidth, layout.wholeHeight);
        wholeWidth_ = layout.wholeWidth;
        wholeHeight_ = layout.wholeHeight;
        if (wholeMultiple_) SDL_SetTextureScaleMode(wholeMultiple_, SDL_ScaleModeLinear);
    }
    if (!wholeMultiple_ || SDL_SetRenderTarget(renderer_, wholeMultiple_) != 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, &layout.viewport);
        return;
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, wholeMultiple_, nullptr, &layout.viewport);
}

bool SoftwareRasteriser(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (strcmp(info.name, "opengl") != 0 && strcmp(info.name, "opengles2") != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const GetString getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (!name) return false;
    const char* text = reinterpret_cast<const char*>(name);
    return strstr(text, "llvmpipe") || strstr(text, "softpipe") || strstr(text, "swrast") ||
        strstr(text, "Software Rasterizer");
}

namespace {

// The 64 x 64 icon the build draws (the installed one of that size), RGBA.
const uint8_t WindowIcon[] = {
#include "window_icon.inc"
};
constexpr int WindowIconSide = 64;
static_assert(sizeof WindowIcon == WindowIconSide * WindowIconSide * 4);

void SetIcon(SDL_Window* window) {
    // SDL copies the pixels; the surface only wraps them meanwhile
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(WindowIcon), WindowIconSide, WindowIconSide, 32,
                                           WindowIconSide * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

class WindowScreen final : public runtime::Screen {
public:
    // How long a batch that ends in a key press waits for more events.
    static constexpr int PressCompanionMs = 8;

    WindowScreen(runtime::Mailbox& mailbox, uint32_t wakeEvent, const WindowStart& start)
        : Screen(mailbox), wakeEvent_(wakeEvent), start_(start) {}
    ~WindowScreen() override {
        LeaveGraphics();
        SDL_Quit();
    }

    void Wake() override {
        if (wakePending_.exchange(true)) return;
        SDL_Event event{};
        event.type = wakeEvent_;
        SDL_PushEvent(&event);
    }

    void Run() override {
        for (;;) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 250)) {
                // the keys of the events waiting now reach the table as one
                // batch
                keys_.clear();
                Handle(event);
                while (SDL_PollEvent(&event)) Handle(event);
                // A release sent together with its press (a tap over a
                // slow link, xdotool's key) can reach SDL a moment after
                // the press, when the queue has just run dry: after a
                // press the batch waits a few milliseconds for more.
                while (!keys_.empty() && keys_.back() < 0x80 && SDL_WaitEventTimeout(&event, PressCompanionMs)) {
                    Handle(event);
                    while (SDL_PollEvent(&event)) Handle(event);
                }
                if (!keys_.empty()) mailbox().DeliverKeys(keys_.data(), keys_.size());
            }
            wakePending_.store(false);
            Service();
            if (mailbox().ShowDone()) return;
        }
    }

private:
    void EnterGraphics() override {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        const int k = InitialScale(usable.w, usable.h);
        const int width = start_.width > 0 ? start_.width : FrameWidth * k;
        const int height = start_.height > 0 ? start_.height : parts::FourByThreeHeight * k;
        window_ = SDL_CreateWindow("quavers", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return;
        SetIcon(window_);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if (renderer_ && !(chosen && *chosen) && SoftwareRasteriser(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (renderer_) {
            picture_ = std::make_unique<Picture>(renderer_);
        } else {
            // no graphics processor: the processor scales straight into the
            // window's surface, which must not go through a GL texture either
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            picture_ = std::make_unique<Picture>(window_);
            if (!picture_->usable()) {
                picture_.reset();
                renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
                if (!renderer_) return;
                picture_ = std::make_unique<Picture>(renderer_);
            }
        }
        // fullscreen as F11 makes it, once the renderer (which may make the
        // window anew) is there; leaving it gives the window its first size
        if (start_.fullscreen) ToggleFullscreen();
        // the graphics mode starts black
        DrawFrame();
    }

    void LeaveGraphics() override {
        picture_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        mailbox().SetHidden(false);
    }

    // Draws shown(), or black before the first frame.
    void DrawFrame() override {
        if (!picture_ || hidden_) return;
        if (hasFrame())
            picture_->Upload(shown().frame, shown().palette);
        else {
            vga::Palette black;
            picture_->Upload(shown().frame, black);
        }
        picture_->Draw();
        picture_->Present();
    }

    void ToggleFullscreen() {
        if (!window_) return;
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowSize(window_, savedWidth_, savedHeight_);
        } else {
            SDL_GetWindowSize(window_, &savedWidth_, &savedHeight_);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }

    // The picture on screen: the newest frame shown, or the black of the
    // graphics mode before the first. Copied here; the file is written on
    // the writer's thread.
    void TakeScreenshot() {
        if (!window_) return;
        if (hasFrame()) {
            screenshots_.Take(shown().frame, shown().palette.dac);
        } else {
            static const uint8_t blank[FrameBytes] = {};
            const vga::Palette black;
            screenshots_.Take(blank, black.dac);
        }
    }

    void SetHidden(bool hidden) {
        hidden_ = hidden;
        mailbox().SetHidden(hidden);
        if (!hidden) Redraw();
    }

    // Draws all of the picture again (the window lost it).
    void Redraw() {
        if (picture_) picture_->Invalidate();
        DrawFrame();
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT: mailbox().RequestQuit(); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: mailbox().RequestQuit(); break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
                // the window's flags hold the outcome of all of these,
                // whatever order the window system sent them in
                if (window_) SetHidden((SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: Redraw(); break;
            default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool pressed = event.type == SDL_KEYDOWN;
            const SDL_Scancode scancode = event.key.keysym.scancode;
            const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
            // the window's own keys never reach the key table
            if (scancode == SDL_SCANCODE_F12 || scancode == SDL_SCANCODE_PRINTSCREEN) {
                // one picture per press, however long the key is held
                if (pressed && !event.key.repeat) TakeScreenshot();
                break;
            }
            if (scancode == SDL_SCANCODE_F11 || (enter && pressed && (event.key.keysym.mod & KMOD_ALT))) {
                if (pressed && !event.key.repeat) ToggleFullscreen();
                if (enter) swallowedEnter_[scancode == SDL_SCANCODE_KP_ENTER] = true;
                break;
            }
            if (enter && swallowedEnter_[scancode == SDL_SCANCODE_KP_ENTER]) {
                if (!pressed) swallowedEnter_[scancode == SDL_SCANCODE_KP_ENTER] = false;
                break;
            }
            if (event.key.repeat) break;
            uint8_t bytes[2];
            const size_t n = Set1Bytes(scancode, pressed, bytes);
            keys_.insert(keys_.end(), bytes, bytes + n);
            break;
        }
        default: break;
        }
    }

    uint32_t wakeEvent_;
    std::atomic<bool> wakePending_{false};
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Picture> picture_;
    bool hidden_ = false;
    bool swallowedEnter_[2] = {false, false};
    std::vector<uint8_t> keys_;
    int savedWidth_ = 0, savedHeight_ = 0;
    WindowStart start_;
    screenshots::Writer screenshots_{getenv};
};

// Whether SDL_VIDEODRIVER, a comma-separated list, names driver.
bool DriverNamed(const char* driver) {
    const char* list = getenv("SDL_VIDEODRIVER");
    if (!list) return false;
    const size_t length = strlen(driver);
    for (const char* p = list; *p;) {
        const char* end = strchr(p, ',');
        const size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n == length && strncasecmp(p, driver, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

}  // namespace

std::unique_ptr<runtime::Screen> OpenWindowScreen(runtime::Mailbox& mailbox, const WindowStart& start) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    // Desktops tie the window to its launcher by its WM_CLASS: the desktop
    // entry's StartupWMClass, whatever the program file is called. This
    // SDL reads it from the environment only (no hint); a value the user
    // set there stays. No other thread reads the environment meanwhile.
    setenv("SDL_VIDEO_X11_WMCLASS", "quavers", 0);
    const NamedDisplays named = DisplaysNamed(getenv);
    if (!named.sdlDrivers) {
        // only the window systems that the environment names: no probing
        // of others, and no fallback to a driver that shows nothing
        if (named.windowSystems.empty()) return nullptr;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, named.windowSystems.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        // what a failed start took (the events, the session bus) goes back
        SDL_Quit();
        return nullptr;
    }
    // SDL's offscreen and dummy drivers draw where nobody sees: only when
    // asked for by name
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) && !DriverNamed(driver)) {
        SDL_Quit();
        return nullptr;
    }
    const uint32_t wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent == static_cast<uint32_t>(-1)) {
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<WindowScreen>(mailbox, wakeEvent, start);
}

}  // namespace sdl
