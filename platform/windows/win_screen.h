// The Windows program's window: the show in a resizable Win32 window.
//
// The picture keeps the PC's 4:3 shape, letterboxed in black, and is
// scaled on the processor as the SDL window scales it in software: nearest
// to the whole multiple of 320 x 200 at or just above the space, then
// smoothly to the exact size (host::CrispScaler), so whole sizes are crisp
// and other sizes show no uneven pixels. Alt+Enter and F11 toggle
// borderless fullscreen on the window's monitor. Keys reach the key table
// as the set-1 codes Windows reports (the extended bit as an 0xE0 prefix);
// repeats are ignored and every held key is released when the window loses
// the keyboard. Closing the window counts as Esc; minimised, the show
// waits without using the processor.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/frame.h"
#include "platform/common/crisp_scaler.h"
#include "platform/common/palette.h"
#include "platform/common/picture_fit.h"
#include "platform/common/vga.h"
#include "platform/runtime/screen.h"

namespace windows {

// The set-1 bytes of a WM_KEYDOWN / WM_KEYUP / WM_SYSKEY* message's
// lParam (scan code in bits 16..23, extended key in bit 24, released in
// bit 31); an 0xE0 prefix first for the extended keys. 0 bytes for a key
// without a scan code.
size_t Set1Bytes(uint32_t lParam, uint8_t out[2]);

// Fills what lies outside viewport v in a client area of width x height
// black: the letterbox.
void FillLetterbox(HDC dc, int width, int height, const host::Viewport& v);
// Draws the 320 x 200 picture (0xAARRGGBB) scaled into viewport v, through
// scaler and the output-size buffer scaled (both resized as needed).
void DrawScaledPicture(HDC dc, const host::Viewport& v, const uint32_t* argb, host::CrispScaler& scaler,
                       std::vector<uint32_t>& scaled);

class WindowScreen : public runtime::Screen {
public:
    // Opens the (still hidden) window; null when Windows refuses one.
    static std::unique_ptr<WindowScreen> Open(runtime::Mailbox& mailbox);
    ~WindowScreen() override;

    void Run() override;
    void Wake() override;

    // Keep the window through the text mode, for ShowTextScreen (the
    // program has no console to show the farewell in).
    void KeepForTextMode() { keepForText_ = true; }
    // After the show: shows the text screen in the window until a key is
    // pressed or the window is closed.
    void ShowTextScreen(const vga::TextScreen& screen, const host::Palette& palette);

private:
    explicit WindowScreen(runtime::Mailbox& mailbox) : Screen(mailbox) {}
    bool Create();
    void EnterGraphics() override;
    void LeaveGraphics() override;
    void Show() override;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Serve();
    void SetHidden(bool hidden);
    void Draw(HDC dc);
    void DrawText(HDC dc, const host::Viewport& v);
    void ToggleFullscreen();
    void Key(UINT message, WPARAM key, LPARAM lParam);
    void Deliver(uint32_t lParam);
    void ReleaseAll();

    HWND window_ = nullptr;
    std::atomic<bool> wakePending_{false};
    bool graphics_ = false;
    bool keepForText_ = false;
    bool hidden_ = false;
    bool fullscreen_ = false;
    WINDOWPLACEMENT saved_{};
    LONG savedStyle_ = 0;
    bool swallowedEnter_ = false;
    bool held_[256] = {};  // set-1 code | 0x80 for the extended keys

    uint32_t argb_[FrameBytes] = {};
    host::CrispScaler scaler_;
    std::vector<uint32_t> scaled_;

    // the farewell screen, when shown in the window
    bool showingText_ = false;
    vga::TextScreen text_{};
    host::Palette textPalette_{};
    bool textDone_ = false;
};

}  // namespace windows
