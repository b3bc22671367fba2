/*
 * Runs the show as a screen saver in one window: either a child filling the preview parent's
 * client area, or a topmost popup the size of the primary screen. SaverMain starts the runtime
 * with no colour and a writer that drops everything, then hands the window to the run. The
 * window's handler ends the process through End in these cases: full screen, on input, a mouse
 * move past the slack, or loss of activation; in a preview, when the parent goes. A preview polls
 * its parent on a timer, for that parent may belong to another process.
 */
#include "platform/windows/win_saver.h"

#include <stdint.h>
#include <windows.h>

#include <memory>

#include "platform/runtime/runtime.h"
#include "platform/windows/message_window.h"

namespace windows {

namespace {

constexpr UINT_PTR ParentTimer = 1;
constexpr wchar_t ClassName[] = L"quavers screen saver";
// How far the mouse may drift before it counts as the user's return.
constexpr int MouseSlack = 4;

// The end of a screen-saver run: at once and silently.
[[noreturn]] void End() { ExitProcess(0); }

class SaverScreen final : public MessageWindow {
public:
    static std::unique_ptr<SaverScreen> Open(runtime::Mailbox& mailbox, const SaverRequest& request) {
        std::unique_ptr<SaverScreen> screen(new SaverScreen(mailbox, request));
        if (!screen->Create()) return nullptr;
        return screen;
    }

private:
    SaverScreen(runtime::Mailbox& mailbox, const SaverRequest& request)
        : MessageWindow(mailbox), preview_(request.mode == SaverRequest::Mode::Preview) {
        // The request's window number is the preview parent's handle; a full-screen run keeps
        // parent_ null and never starts the timer.
        if (preview_) parent_ = reinterpret_cast<HWND>(request.window);
    }

    bool Create() {
        RegisterWindowClass(ClassName, 0);
        if (preview_) {
            RECT area;
            // The parent's client rectangle starts at zero, so its right and bottom are the
            // child's width and height.
            if (!IsWindow(parent_) || !GetClientRect(parent_, &area)) return false;
            if (!CreateMessageWindow(0, ClassName, WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent_))
                return false;
            // a parent of another process can go without telling this one
            SetTimer(window_, ParentTimer, 500, nullptr);
            return true;
        }
        if (!CreateMessageWindow(WS_EX_TOPMOST, ClassName, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), nullptr))
            return false;
        // The cursor's start, in screen coordinates like every later GetCursorPos, is the mark
        // that MouseSlack measures from.
        GetCursorPos(&mouse_);
        return true;
    }

    void EnterGraphics() override {
        graphics_ = true;
        if (!preview_) {
            ShowWindow(window_, SW_SHOWNORMAL);
            SetForegroundWindow(window_);
            // Only the full screen takes the foreground and hides the cursor; a preview stays a
            // child inside the settings dialog.
            ShowCursor(FALSE);
        }
        InvalidateRect(window_, nullptr, FALSE);
    }

    void LeaveGraphics() override { graphics_ = false; }

    void DrawFrame() override {
        HDC dc = GetDC(window_);
        // A new frame puts up only what changed, while WM_PAINT redraws the whole picture.
        PaintPicture(dc, hasFrame() && graphics_, true);
        ReleaseDC(window_, dc);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        // Returning 1 reports the background as erased, so Windows does not clear the window
        // before each paint.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            PaintPicture(dc, hasFrame() && graphics_, false);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
            // Every half second: once the preview's parent handle is no longer a window, the
            // process ends.
            if (wParam == ParentTimer && !IsWindow(parent_)) End();
            return 0;
        case WM_DESTROY:
            // a preview goes with its parent
            if (preview_) End();
            return 0;
        case WM_SETCURSOR:
            if (!preview_) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        default: break;
        }
        // A preview takes no input; everything else goes to the default handling.
        if (preview_) return DefWindowProcW(window, message, wParam, lParam);
        // full screen: the user's return ends it
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_CLOSE: End();
        case WM_MOUSEMOVE: {
            POINT now;
            GetCursorPos(&now);
            // Only a move past MouseSlack on either axis ends the run: from (100, 100), a cursor
            // at (104, 100) keeps the show and one at (105, 100) ends it.
            if (now.x - mouse_.x > MouseSlack || mouse_.x - now.x > MouseSlack || now.y - mouse_.y > MouseSlack ||
                mouse_.y - now.y > MouseSlack)
                End();
            return 0;
        }
        case WM_ACTIVATEAPP:
            // A zero wParam means the activation passed to another application.
            if (!wParam) End();
            return 0;
        case WM_SYSCOMMAND:
            // another start of the screen saver while it runs
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_CLOSE) return 0;
            break;
        default: break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool preview_;
    HWND parent_ = nullptr;
    POINT mouse_{};
    bool graphics_ = false;
};

}  // namespace

int SaverMain(const SaverRequest& request) {
    runtime::Host host;
    // a screen saver says nothing: no farewell
    host.write = [](const char*, size_t) {};
    host.exit = [](int code) { ExitProcess(static_cast<UINT>(code)); };
    runtime::Runtime& state = runtime::Begin(parts::ColourDepth::None, host);
    std::unique_ptr<SaverScreen> screen = SaverScreen::Open(state.mailbox, request);
    // No window, or a preview parent that is gone, gives exit code 1 before the show starts.
    if (!screen) return 1;
    return state.Run(*screen, runtime::Options{});
}

void ShowSaverSettings(uintptr_t owner) {
    HWND window = reinterpret_cast<HWND>(owner);
    // an owner that is gone would keep the dialog from opening at all
    MessageBoxW(IsWindow(window) ? window : nullptr,
                L"This screen saver has nothing to set.\n\n"
                L"Five spinning 3-D notes under a dial-up board's banner, at the PC's own pace. "
                L"A key, a click or a move of the mouse ends it.",
                L"quavers", MB_OK | MB_ICONINFORMATION);
}

}  // namespace windows
