/*
 * Reads the saver's switch: the letter after / or -, an optional :HWND, and for /p also the next
 * argument as the window, then parses the handle number. Any argument left over is refused, and on
 * every failure out is left as a default request.
 */
#include "platform/windows/saver_arguments.h"

#include "platform/parts/id_text.h"

namespace windows {

bool ParseSaverArguments(int count, const char* const* arguments, SaverRequest& out, std::string& error) {
    out = SaverRequest{};
    if (count == 0) return true;  // the settings, as Windows asks with no arguments
    const char* first = arguments[0];
    const std::string usage = " (quavers.scr takes /s, /p HWND or /c)";
    // Accepts /x, -x and /x:...; "/sx" or a lone "/" is refused.
    if ((first[0] != '/' && first[0] != '-') || !first[1] || (first[2] && first[2] != ':')) {
        error = "quavers: unknown argument '" + std::string(first) + "'" + usage;
        return false;
    }
    // Setting bit 0x20 turns an ASCII capital into lower case: 'S' becomes 's'.
    const char letter = static_cast<char>(first[1] | 0x20);  // either case
    const char* attached = first[2] == ':' ? first + 3 : nullptr;
    if (letter != 's' && letter != 'p' && letter != 'c') {
        error = "quavers: unknown argument '" + std::string(first) + "'" + usage;
        return false;
    }
    // the window: after the colon, or the next argument
    const char* handle = attached;
    int used = 1;
    // /c takes its window only after a colon, so "/c 123" leaves 123 unused and it is refused as
    // unexpected.
    if (!handle && letter == 'p' && count > 1) {
        handle = arguments[1];
        used = 2;
    }
    if (letter == 's') {
        if (attached) {
            error = "quavers: /s takes no window" + usage;
            return false;
        }
        out.mode = SaverRequest::Mode::FullScreen;
    } else if (letter == 'p') {
        if (!handle) {
            error = "quavers: /p needs the window to preview in" + usage;
            return false;
        }
        out.mode = SaverRequest::Mode::Preview;
    } else {
        out.mode = SaverRequest::Mode::Configure;
    }
    uint64_t window = 0;
    if (handle && !parts::ParseId(handle, UINTPTR_MAX, window)) {
        error = "quavers: '" + std::string(handle) + "' is not a window handle" + usage;
        out = SaverRequest{};
        return false;
    }
    out.window = static_cast<uintptr_t>(window);
    // used counts the arguments read: 1, or 2 for "/p HWND".
    if (count > used) {
        error = "quavers: unexpected argument '" + std::string(arguments[used]) + "'" + usage;
        out = SaverRequest{};
        return false;
    }
    return true;
}

}  // namespace windows
