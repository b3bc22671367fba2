#include "platform/windows/win_saver.h"

#include <stdint.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/frame.h"
#include "platform/common/crisp_scaler.h"
#include "platform/common/picture_fit.h"
#include "platform/runtime/show.h"
#include "platform/windows/win_screen.h"

namespace windows {

namespace {

constexpr UINT WakeMessage = WM_APP + 1;
constexpr UINT_PTR ParentTimer = 1;
constexpr wchar_t ClassName[] = L"quavers screen saver";
// How far the mouse may drift before it counts as the user's return.
constexpr int MouseSlack = 4;

// The end of a screen-saver run: at once and silently.
[[noreturn]] void End() { ExitProcess(0); }

class SaverScreen final : public runtime::Screen {
public:
    static std::unique_ptr<SaverScreen> Open(runtime::Mailbox& mailbox, const SaverRequest& request) {
        std::unique_ptr<SaverScreen> screen(new SaverScreen(mailbox, request));
        if (!screen->Create()) return nullptr;
        return screen;
    }
    ~SaverScreen() override {
        if (window_) DestroyWindow(window_);
    }

    void Run() override {
        Serve();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }

    void Wake() override {
        if (!wakePending_.exchange(true)) PostMessageW(window_, WakeMessage, 0, 0);
    }

private:
    SaverScreen(runtime::Mailbox& mailbox, const SaverRequest& request)
        : Screen(mailbox), preview_(request.mode == SaverRequest::Mode::Preview) {
        if (preview_) parent_ = reinterpret_cast<HWND>(request.window);
    }

    bool Create() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = ClassName;
        RegisterClassExW(&windowClass);
        if (preview_) {
            RECT area;
            if (!IsWindow(parent_) || !GetClientRect(parent_, &area)) return false;
            window_ = CreateWindowExW(0, ClassName, L"quavers", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom,
                                      parent_, nullptr, instance, this);
            // a parent of another process can go without telling this one
            if (window_) SetTimer(window_, ParentTimer, 500, nullptr);
        } else {
            window_ =
                CreateWindowExW(WS_EX_TOPMOST, ClassName, L"quavers", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, this);
            GetCursorPos(&mouse_);
        }
        return window_ != nullptr;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<SaverScreen*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<SaverScreen*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        return self->Handle(window, message, wParam, lParam);
    }

    void Serve() {
        wakePending_.store(false);
        Service();
        if (mailbox().ShowDone()) PostQuitMessage(0);
    }

    void EnterGraphics() override {
        graphics_ = true;
        if (!preview_) {
            ShowWindow(window_, SW_SHOWNORMAL);
            SetForegroundWindow(window_);
            ShowCursor(FALSE);
        }
        InvalidateRect(window_, nullptr, FALSE);
    }

    void LeaveGraphics() override { graphics_ = false; }

    void Show() override {
        const runtime::Snapshot& frame = shown();
        for (int i = 0; i < FrameBytes; ++i) {
            const host::Rgb c = frame.palette.rgb[frame.frame[i]];
            argb_[i] = 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
        }
        HDC dc = GetDC(window_);
        Draw(dc);
        ReleaseDC(window_, dc);
    }

    void Draw(HDC dc) {
        RECT client;
        GetClientRect(window_, &client);
        const host::Viewport v = host::FitFourByThree(client.right, client.bottom);
        FillLetterbox(dc, client.right, client.bottom, v);
        if (!hasFrame() || !graphics_) {
            const RECT all{v.x, v.y, v.x + v.width, v.y + v.height};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return;
        }
        DrawScaledPicture(dc, v, argb_, scaler_, scaled_);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WakeMessage: Serve(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            Draw(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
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
            if (now.x - mouse_.x > MouseSlack || mouse_.x - now.x > MouseSlack || now.y - mouse_.y > MouseSlack ||
                mouse_.y - now.y > MouseSlack)
                End();
            return 0;
        }
        case WM_ACTIVATEAPP:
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
    HWND window_ = nullptr;
    POINT mouse_{};
    std::atomic<bool> wakePending_{false};
    bool graphics_ = false;
    uint32_t argb_[FrameBytes] = {};
    host::CrispScaler scaler_;
    std::vector<uint32_t> scaled_;
};

}  // namespace

int SaverMain(const SaverRequest& request) {
    runtime::Host host;
    // a screen saver says nothing: no farewell
    host.write = [](const char*, size_t) {};
    host.exit = [](int code) { ExitProcess(static_cast<UINT>(code)); };
    runtime::ShowState& state = runtime::Begin(host::ColourDepth::None, host);
    std::unique_ptr<SaverScreen> screen = SaverScreen::Open(state.mailbox, request);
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
