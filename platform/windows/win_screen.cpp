/*
 * Turns Win32 window messages into the show's picture, its set-1 keys and its quit request, and
 * afterwards into a text view of the farewell. Open creates the window hidden and centred on the
 * work area. EnterGraphics and LeaveGraphics bracket the show, and DrawFrame paints each new frame
 * unless the window is minimised. Keys pass through Key, which drops repeats and the window's own
 * keys, and then through Deliver. Deliver records held keys in held_, so ReleaseAll can send their
 * break codes when focus goes.
 */
#include "platform/windows/win_screen.h"

#include "platform/parts/set1_keys.h"

namespace windows {

size_t Set1Bytes(uint32_t lParam, uint8_t out[2]) {
    // Only the low seven bits of the scan-code field count, and zero there sends nothing; bit 24
    // marks an extended key and a clear bit 31 a press.
    const uint8_t code = static_cast<uint8_t>((lParam >> 16) & 0x7F);
    if (code == 0) return 0;
    return set1::Bytes(code, (lParam & (1u << 24)) != 0, (lParam & (1u << 31)) == 0, out);
}

namespace {

constexpr wchar_t ClassName[] = L"quavers";

}  // namespace

bool WindowScreen::Create() {
    RegisterWindowClass(ClassName, CS_HREDRAW | CS_VREDRAW);
    // the first size: a whole multiple of 320 x 240 that fits the work
    // area of the main monitor
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int k = parts::InitialScale(work.right - work.left, work.bottom - work.top);
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, FrameWidth * k, parts::FourByThreeHeight * k};
    // The frame and title bar are added around the client size, so the client area is exactly k
    // times the picture's size.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int x = work.left + ((work.right - work.left) - width) / 2;
    const int y = work.top + ((work.bottom - work.top) - height) / 2;
    // A window larger than the work area is pinned to its top-left corner rather than placed
    // partly off-screen.
    return CreateMessageWindow(0, ClassName, style, x > work.left ? x : work.left, y > work.top ? y : work.top, width,
                               height, nullptr);
}

std::unique_ptr<WindowScreen> WindowScreen::Open(runtime::Mailbox& mailbox) {
    std::unique_ptr<WindowScreen> screen(new WindowScreen(mailbox));
    if (!screen->Create()) return nullptr;
    return screen;
}

void WindowScreen::EnterGraphics() {
    graphics_ = true;
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    InvalidateRect(window_, nullptr, FALSE);
}

void WindowScreen::LeaveGraphics() {
    graphics_ = false;
    // A show that ended while minimised leaves neither the window nor the mailbox marked hidden.
    SetHidden(false);
    // without a console the window stays, black until the farewell shows
    if (!keepForText_) ShowWindow(window_, SW_HIDE);
    InvalidateRect(window_, nullptr, FALSE);
}

void WindowScreen::DrawFrame() {
    if (hidden_) return;
    HDC dc = GetDC(window_);
    Draw(dc, true);
    ReleaseDC(window_, dc);
}

void WindowScreen::SetHidden(bool hidden) {
    // Only a change reaches the mailbox; becoming visible repaints the whole window.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    mailbox().SetHidden(hidden);
    if (!hidden) InvalidateRect(window_, nullptr, FALSE);
}

void WindowScreen::ShowTextScreen(const vga::TextScreen& screen, const vga::Palette& palette) {
    text_ = screen;
    textPalette_ = palette;
    showingText_ = true;
    textDone_ = false;
    // the farewell screen waits for the user: the title says how it ends
    SetWindowTextW(window_, L"quavers - press any key or close this window");
    ShowWindow(window_, SW_SHOWNORMAL);
    InvalidateRect(window_, nullptr, FALSE);
    MSG message;
    while (!textDone_ && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

// The picture (or the text screen) in its 4:3 viewport, black around.
// changedOnly: a new frame, of which only the rows that changed are put up.
void WindowScreen::Draw(HDC dc, bool changedOnly) {
    if (showingText_) {
        int width = 0, height = 0;
        const parts::Viewport v = ClientViewport(width, height);
        FillLetterbox(dc, width, height, v);
        DrawText(dc, v);
        return;
    }
    PaintPicture(dc, hasFrame() && graphics_, changedOnly);
}

// The 80 x 25 text screen in the viewport: each run of cells with one
// attribute in its foreground and background colours, as the web page
// shows it.
void WindowScreen::DrawText(HDC dc, const parts::Viewport& v) {
    // Cells are whole pixels with the leftover split on both sides: a 1000-pixel-wide viewport
    // gives 12-pixel cells and a 20-pixel margin each side.
    const int cellWidth = v.width / vga::TextColumns, cellHeight = v.height / vga::TextRows;
    const int left = v.x + (v.width - cellWidth * vga::TextColumns) / 2;
    const int top = v.y + (v.height - cellHeight * vga::TextRows) / 2;
    HFONT font =
        CreateFontW(-cellHeight, cellWidth, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    HGDIOBJ previous = SelectObject(dc, font);
    auto colour = [&](uint8_t textColour) {
        const vga::Rgb c = textPalette_.rgb[vga::TextColourEntry(textColour)];
        return RGB(c.r, c.g, c.b);
    };
    for (int row = 0; row < vga::TextRows; ++row) {
        int column = 0;
        while (column < vga::TextColumns) {
            const uint8_t attribute = text_.attributes[row][column];
            char run[vga::TextColumns];
            int n = 0;
            // A run gathers neighbouring cells of one attribute; characters outside printable
            // ASCII are drawn as spaces.
            while (column + n < vga::TextColumns && text_.attributes[row][column + n] == attribute) {
                const uint8_t ch = text_.characters[row][column + n];
                run[n] = ch >= 32 && ch < 127 ? static_cast<char>(ch) : ' ';
                ++n;
            }
            SetTextColor(dc, colour(attribute & 15));
            // The background takes bits 4 to 6 only, so bit 7 never changes the colour.
            SetBkColor(dc, colour((attribute >> 4) & 7));
            const RECT cells{left + column * cellWidth, top + row * cellHeight, left + (column + n) * cellWidth,
                             top + (row + 1) * cellHeight};
            INT advances[vga::TextColumns];
            // Each character advances exactly one cell, whatever the font's own width, so columns
            // stay aligned.
            for (int i = 0; i < n; ++i) advances[i] = cellWidth;
            ExtTextOutA(dc, cells.left, cells.top, ETO_OPAQUE | ETO_CLIPPED, &cells, run, static_cast<UINT>(n),
                        advances);
            column += n;
        }
    }
    SelectObject(dc, previous);
    DeleteObject(font);
}

void WindowScreen::ToggleFullscreen() {
    if (fullscreen_) {
        SetWindowLongW(window_, GWL_STYLE, savedStyle_);
        // SWP_FRAMECHANGED makes Windows recompute the frame for the restored style.
        SetWindowPlacement(window_, &saved_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullscreen_ = false;
        return;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    saved_.length = sizeof saved_;
    if (!GetWindowPlacement(window_, &saved_) ||
        !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    savedStyle_ = GetWindowLongW(window_, GWL_STYLE);
    // The overlapped frame bits give way to WS_POPUP, so the window covers the whole monitor with
    // no border.
    SetWindowLongW(window_, GWL_STYLE, (savedStyle_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    fullscreen_ = true;
}

void WindowScreen::Deliver(uint32_t lParam) {
    uint8_t bytes[2];
    const size_t n = Set1Bytes(lParam, bytes);
    if (n == 0) return;
    const uint8_t code = bytes[n - 1];
    // The index is the code without its break bit, plus 0x80 for a two-byte code, and a clear top
    // bit means a press. Right Ctrl (scan 0x1D, extended) sends E0 1D and sets held_[0x9D]; its
    // release sends E0 9D and clears it.
    held_[(code & 0x7F) | (n == 2 ? 0x80 : 0)] = (code & 0x80) == 0;
    QueueKeys(bytes, n);
}

void WindowScreen::ReleaseAll() {
    for (int k = 0; k < 256; ++k) {
        if (!held_[k]) continue;
        held_[k] = false;
        // A held extended key gets E0 and its break code; any other key gets the break code alone,
        // so a held A (held_[0x1E]) queues 0x9E.
        const uint8_t bytes[2] = {0xE0, static_cast<uint8_t>((k & 0x7F) | 0x80)};
        if (k & 0x80)
            QueueKeys(bytes, 2);
        else
            QueueKeys(bytes + 1, 1);
    }
}

// WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP.
void WindowScreen::Key(UINT message, WPARAM key, LPARAM lParam) {
    const uint32_t bits = static_cast<uint32_t>(lParam);
    const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool repeat = pressed && (bits & (1u << 30));
    const bool alt = (bits & (1u << 29)) != 0;
    if (showingText_) {
        // While the farewell shows, any fresh press ends it and nothing reaches the key table.
        if (pressed && !repeat) textDone_ = true;
        return;
    }
    // the window's own keys never reach the key table
    if (key == VK_F11 || (key == VK_RETURN && pressed && alt)) {
        if (pressed && !repeat) ToggleFullscreen();
        // An Alt+Enter press marks the Enter, so its release, with or without Alt, is also kept
        // from the key table.
        if (key == VK_RETURN) swallowedEnter_ = true;
        return;
    }
    if (key == VK_RETURN && swallowedEnter_) {
        if (!pressed) swallowedEnter_ = false;
        return;
    }
    if (repeat) return;
    uint32_t withCode = bits;
    if (((bits >> 16) & 0xFF) == 0) {
        // a key synthesised without a scan code: the one its key has
        const UINT code = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
        withCode |= (code & 0xFF) << 16;
    }
    Deliver(withCode);
}

LRESULT WindowScreen::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Closing ends the farewell view when it shows; otherwise it asks the show to quit.
        if (showingText_)
            textDone_ = true;
        else
            mailbox().RequestQuit();
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (!hidden_) Draw(dc, false);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE:
        // Minimising hides the picture only during the show, and restoring shows it again.
        if (graphics_) SetHidden(wParam == SIZE_MINIMIZED);
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    // Losing the keyboard releases every held key, so none stays down in the table.
    case WM_KILLFOCUS: ReleaseAll(); return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: Key(message, wParam, lParam); return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        Key(message, wParam, lParam);
        // Alt+F4 closes the window; no other system key opens the window
        // menu
        if (wParam == VK_F4 && message == WM_SYSKEYDOWN) break;
        return 0;
    case WM_SYSCHAR: return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace windows
