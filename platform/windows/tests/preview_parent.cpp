// preview_parent.exe SCR SECONDS: stands in for the display settings'
// preview. Opens a borderless 1600 x 1200 window at the screen's corner,
// named "quavers preview parent", starts "SCR /p HWND" with its handle,
// keeps the window SECONDS, looks for the screen saver's window in it
// (a visible child covering the whole client area), then closes its window
// and waits (at most 5 s) for the screen saver to end. Writes "child
// WIDTHxHEIGHT" (or "no child") and "exit N" (N: the screen saver's exit
// code). Exits 0 when the child was there and the screen saver ended with
// 0; 5 when no such child was there, 3 when it was still running (it is
// ended then), 4 when it ended otherwise, 2 for bad arguments, 1 when
// nothing could be started.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        // a colour the show never uses, so a preview that draws nothing shows
        RECT area;
        GetClientRect(window, &area);
        HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
        FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    for (;;) {
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(end - now) <= 0) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: preview_parent SCR SECONDS\n");
        return 2;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"quavers preview parent";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"quavers preview parent",
                        WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1600, 1200, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    Pump(200);
    std::string command = std::string("\"") + argv[1] + "\" /p " +
        std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fprintf(stderr, "preview_parent: could not start %s\n", command.c_str());
        return 1;
    }
    Pump(static_cast<DWORD>(atoi(argv[2])) * 1000);
    bool covered = false;
    HWND child = FindWindowExW(window, nullptr, L"quavers screen saver", nullptr);
    RECT area{}, parentArea{};
    GetClientRect(window, &parentArea);
    if (child && IsWindowVisible(child) && GetWindowRect(child, &area)) {
        printf("child %ldx%ld\n", area.right - area.left, area.bottom - area.top);
        covered = area.right - area.left == parentArea.right && area.bottom - area.top == parentArea.bottom;
    } else {
        printf("no child\n");
    }
    DestroyWindow(window);
    const DWORD waited = WaitForSingleObject(process.hProcess, 5000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit %lu\n", static_cast<unsigned long>(code));
    fflush(stdout);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 9);
        return 3;
    }
    if (code != 0) return 4;
    return covered ? 0 : 5;
}
