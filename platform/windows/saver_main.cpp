// quavers.scr: the show as the Windows screen saver (platform/windows/
// win_saver.h). Windows starts it with /s, /p HWND or /c (no arguments:
// /c); anything else is one line naming the fault and exit code 2, to
// standard output when there is one, else in a message box.
#include <windows.h>

#include <string>

#include "platform/windows/saver_arguments.h"
#include "platform/windows/standard_output.h"
#include "platform/windows/win_saver.h"

int main(int argc, char** argv) {
    windows::SaverRequest request;
    std::string error;
    if (!windows::ParseSaverArguments(argc - 1, argv + 1, request, error)) {
        const windows::StandardOutput out = windows::OpenStandardOutput();
        const std::string line = error + "\r\n";
        if (!out.handle || !windows::WriteAll(out, line.data(), line.size()))
            MessageBoxA(nullptr, error.c_str(), "quavers", MB_OK | MB_ICONERROR);
        return 2;
    }
    if (request.mode == windows::SaverRequest::Mode::Configure) {
        windows::ShowSaverSettings(request.window);
        return 0;
    }
    return windows::SaverMain(request);
}
