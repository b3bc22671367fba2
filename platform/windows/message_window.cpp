/*
 * Runs the Win32 side of a runtime screen. Procedure finds the MessageWindow through the pointer
 * that CreateMessageWindow passes at creation. It hands the wake message to Serve and every other
 * message to the subclass's Handle. Wake may be called from any thread and posts at most one wake
 * message until Serve clears the flag; Serve runs the mailbox hand-off and posts WM_QUIT once the
 * show is done. Run drains the queue in bursts and delivers the key bytes Handle queued in each
 * burst as one batch; PaintPicture draws the newest frame into the 4:3 viewport.
 */
#include "platform/windows/message_window.h"

#include "platform/parts/pacing.h"

namespace windows {

namespace {
constexpr UINT WakeMessage = WM_APP + 1;
}  // namespace

void FillLetterbox(HDC dc, int width, int height, const parts::Viewport& v) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const parts::Letterbox box = parts::LetterboxAround(width, height, v);
    for (int i = 0; i < box.count; ++i) {
        const parts::Viewport& bar = box.bars[i];
        const RECT r{bar.x, bar.y, bar.x + bar.width, bar.y + bar.height};
        FillRect(dc, &r, black);
    }
}

MessageWindow::~MessageWindow() {
    if (window_) DestroyWindow(window_);
}

void MessageWindow::RegisterWindowClass(const wchar_t* name, UINT style) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = nullptr;  // WM_PAINT paints everything
    windowClass.lpszClassName = name;
    // A name that is already registered makes the call fail, and the result is ignored, so the
    // first registration stands.
    RegisterClassExW(&windowClass);
}

bool MessageWindow::CreateMessageWindow(DWORD exStyle, const wchar_t* name, DWORD style, int x, int y, int width,
                                        int height, HWND parent) {
    // this travels as the creation parameter so that Procedure can store it at WM_NCCREATE;
    // without it no message would reach Handle.
    window_ = CreateWindowExW(exStyle, name, L"quavers", style, x, y, width, height, parent, nullptr,
                              GetModuleHandleW(nullptr), this);
    return window_ != nullptr;
}

LRESULT CALLBACK MessageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MessageWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer yet and get the
    // default handling.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WakeMessage: self->Serve(); return 0;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        // a loop of Windows' own runs until the user lets go: the keys
        // gathered so far are not kept waiting for it
        self->DeliverKeys();
        break;
    default: break;
    }
    return self->Handle(window, message, wParam, lParam);
}

void MessageWindow::Wake() {
    // exchange returns the old flag, so of three Wake calls made before the loop serves, only the
    // first posts a message.
    if (!wakePending_.exchange(true)) PostMessageW(window_, WakeMessage, 0, 0);
}

void MessageWindow::Serve() {
    // The flag is cleared before Service, so a Wake that arrives during Service posts again and is
    // not lost.
    wakePending_.store(false);
    Service();
    if (mailbox().ShowDone()) PostQuitMessage(0);
}

bool MessageWindow::DispatchWaiting() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        DispatchMessageW(&message);
    }
    return true;
}

void MessageWindow::DeliverKeys() {
    if (keys_.empty()) return;
    mailbox().DeliverKeys(keys_.data(), keys_.size());
    keys_.clear();
}

void MessageWindow::Run() {
    // a wake that came before the loop started is looked at now
    Serve();
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on failure; either one ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
        bool going = DispatchWaiting();
        // A release sent together with its press (a tap over a slow link,
        // a key sent by a program) can come a moment after the press, when
        // the queue has just run dry: after a press the batch waits a few
        // milliseconds for more.
        const int64_t until = pacing::MonotonicNow() + static_cast<int64_t>(PressCompanionMs) * 1000000;
        // In set 1 a byte below 0x80 is a press and a release has the top bit set, so a batch that
        // ends in a release is delivered at once.
        while (going && !keys_.empty() && keys_.back() < 0x80) {
            const int64_t left = until - pacing::MonotonicNow();
            if (left <= 0) break;
            // Rounded up and never 0: 7,500,000 ns left waits 8 ms and 300,000 ns waits 1 ms.
            const DWORD wait = static_cast<DWORD>(left / 1000000 + 1);
            // Only new input continues the batch; a timeout or a failure ends the wait with the
            // keys gathered so far.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT) != WAIT_OBJECT_0) break;
            going = DispatchWaiting();
        }
        DeliverKeys();
        if (!going) return;
    }
}

parts::Viewport MessageWindow::ClientViewport(int& width, int& height) const {
    RECT client{};
    GetClientRect(window_, &client);
    width = client.right;
    height = client.bottom;
    return parts::FitFourByThree(width, height);
}

void MessageWindow::PaintPicture(HDC dc, bool picture, bool changedOnly) {
    int width = 0, height = 0;
    const parts::Viewport v = ClientViewport(width, height);
    if (!picture) {
        FillLetterbox(dc, width, height, v);
        const RECT all{v.x, v.y, v.x + v.width, v.y + v.height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        path_.Invalidate();  // the next picture is put up whole
        return;
    }
    path_.Resize(v.width, v.height);
    path_.Draw(shown().frame, shown().palette);
    // rows first .. first + count - 1 of the picture, as a top-down bitmap
    // of their own
    auto put = [&](int first, int count) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = v.width;
        info.bmiHeader.biHeight = -count;
        // A negative height makes the bitmap top-down, so row 0 of this slice is its top row.
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // For first 10 and count 5, the source starts at pixel 10 * width of the 32-bit pixels and
        // lands at y v.y + 10.
        SetDIBitsToDevice(dc, v.x, v.y + first, static_cast<DWORD>(v.width), static_cast<DWORD>(count), 0, 0, 0,
                          static_cast<UINT>(count), path_.pixels() + static_cast<ptrdiff_t>(first) * v.width, &info,
                          DIB_RGB_COLORS);
    };
    // The letterbox is repainted only together with the whole picture; painting only the changed
    // rows leaves the bars as they were.
    if (!changedOnly || path_.changedAll()) {
        FillLetterbox(dc, width, height, v);
        put(0, v.height);
        return;
    }
    for (const parts::RowSpan& span : path_.changed()) put(span.first, span.count);
}

}  // namespace windows
