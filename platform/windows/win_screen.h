// The Windows program's window: the show in a resizable Win32 window.
//
// The picture keeps the PC's 4:3 shape, letterboxed in black, and is
// scaled on the processor as the SDL window scales it in software: nearest
// to the whole multiple of 320 x 200 at or just above the space, then
// smoothly to the exact size (parts::PixelPath, through MessageWindow), so
// whole sizes are crisp and other sizes show no uneven pixels. Alt+Enter and F11 toggle
// borderless fullscreen on the window's monitor. Keys reach the key table
// as the set-1 codes Windows reports (the extended bit as an 0xE0 prefix);
// repeats are ignored, every held key is released when the window loses
// the keyboard, and the keys of the messages waiting at once reach the
// table as one batch. Closing the window counts as Esc; minimised, the show
// waits without using the processor.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <memory>

#include "platform/parts/palette.h"
#include "platform/parts/picture_fit.h"
#include "platform/parts/vga.h"
#include "platform/windows/message_window.h"

namespace windows {

// The set-1 bytes of a WM_KEYDOWN / WM_KEYUP / WM_SYSKEY* message's
// lParam (scan code in bits 16..23, extended key in bit 24, released in
// bit 31); an 0xE0 prefix first for the extended keys. 0 bytes for a key
// without a scan code.
size_t Set1Bytes(uint32_t lParam, uint8_t out[2]);

class WindowScreen final : public MessageWindow {
public:
    // Opens the (still hidden) window; null when Windows refuses one.
    static std::unique_ptr<WindowScreen> Open(runtime::Mailbox& mailbox);

    // Keep the window through the text mode, for ShowTextScreen (the
    // program has no console to show the farewell in).
    void KeepForTextMode() { keepForText_ = true; }
    // After the show: shows the text screen in the window until a key is
    // pressed or the window is closed.
    void ShowTextScreen(const vga::TextScreen& screen, const vga::Palette& palette);

private:
    explicit WindowScreen(runtime::Mailbox& mailbox) : MessageWindow(mailbox) {}
    bool Create();
    void EnterGraphics() override;
    void LeaveGraphics() override;
    void DrawFrame() override;

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetHidden(bool hidden);
    void Draw(HDC dc, bool changedOnly);
    void DrawText(HDC dc, const parts::Viewport& v);
    void ToggleFullscreen();
    void Key(UINT message, WPARAM key, LPARAM lParam);
    void Deliver(uint32_t lParam);
    void ReleaseAll();

    bool graphics_ = false;
    bool keepForText_ = false;
    bool hidden_ = false;
    bool fullscreen_ = false;
    WINDOWPLACEMENT saved_{};
    LONG savedStyle_ = 0;
    bool swallowedEnter_ = false;
    bool held_[256] = {};  // set-1 code | 0x80 for the extended keys

    // the farewell screen, when shown in the window
    bool showingText_ = false;
    vga::TextScreen text_{};
    vga::Palette textPalette_{};
    bool textDone_ = false;
};

}  // namespace windows
