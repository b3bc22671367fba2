/*
 * Runs the Windows program: it starts the runtime with true colour only when the output is styled,
 * opens the window and runs the show. When there is neither a console nor an output handle, it
 * then shows the farewell in the window. The console handler is installed only around the run, and
 * the counters are read after the window is gone.
 */
#include "platform/windows/win_host.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <memory>

#include "platform/windows/win_screen.h"

namespace windows {

namespace {

// Ctrl+C, Ctrl+Break and closing the console the program writes to end
// the show as Esc does.
BOOL WINAPI ConsoleControl(DWORD) {
    runtime::State().mailbox.RequestQuit();
    // Returning TRUE tells Windows the signal is handled, so no later handler in the chain sees
    // it.
    return TRUE;
}

}  // namespace

runtime::Host ProcessHost(const StandardOutput& out) {
    runtime::Host host;
    host.write = [out](const char* bytes, size_t count) { WriteAll(out, bytes, count); };
    host.exit = [](int code) { ExitProcess(static_cast<UINT>(code)); };
    return host;
}

int Main(const StandardOutput& out, const Options& options, Stats* stats) {
    // a console that takes virtual-terminal sequences shows 24-bit colours
    runtime::Runtime& state =
        runtime::Begin(out.styled ? parts::ColourDepth::Truecolor : parts::ColourDepth::None, ProcessHost(out));

    std::unique_ptr<WindowScreen> screen = WindowScreen::Open(state.mailbox);
    if (!screen) {
        static const char message[] = "quavers: Windows did not open a window\r\n";
        WriteAll(out, message, sizeof message - 1);
        return 1;
    }
    // With neither a console nor a handle, the farewell has nowhere to go but the window, so the
    // window must outlive the show.
    if (!out.console && !out.handle) screen->KeepForTextMode();
    if (out.console) SetConsoleCtrlHandler(ConsoleControl, TRUE);
    const int exitCode = state.Run(*screen, options);
    if (!out.console && !out.handle) screen->ShowTextScreen(state.text->screen(), state.pc.palette);
    screen.reset();
    if (out.console) SetConsoleCtrlHandler(ConsoleControl, FALSE);
    if (stats) *stats = state.ReadStats();
    return exitCode;
}

}  // namespace windows
