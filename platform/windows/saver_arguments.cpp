#include "platform/windows/saver_arguments.h"

#include <string.h>

namespace windows {

namespace {

// A window handle's number: decimal, or hexadecimal after 0x; nonzero and
// within the pointer's width. Digits only.
bool ParseHandle(const char* text, uintptr_t& out) {
    uint64_t base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        uint64_t digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<uint64_t>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = static_cast<uint64_t>(*p - 'a' + 10);
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = static_cast<uint64_t>(*p - 'A' + 10);
        else
            return false;
        if (value > (UINTPTR_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    if (value == 0) return false;
    out = static_cast<uintptr_t>(value);
    return true;
}

}  // namespace

bool ParseSaverArguments(int count, const char* const* arguments, SaverRequest& out, std::string& error) {
    out = SaverRequest{};
    if (count == 0) return true;  // the settings, as Windows asks with no arguments
    const char* first = arguments[0];
    const std::string usage = " (quavers.scr takes /s, /p HWND or /c)";
    if ((first[0] != '/' && first[0] != '-') || !first[1] || (first[2] && first[2] != ':')) {
        error = "quavers: unknown argument '" + std::string(first) + "'" + usage;
        return false;
    }
    const char letter = static_cast<char>(first[1] | 0x20);  // either case
    const char* attached = first[2] == ':' ? first + 3 : nullptr;
    if (letter != 's' && letter != 'p' && letter != 'c') {
        error = "quavers: unknown argument '" + std::string(first) + "'" + usage;
        return false;
    }
    // the window: after the colon, or the next argument
    const char* handle = attached;
    int used = 1;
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
    if (handle && !ParseHandle(handle, out.window)) {
        error = "quavers: '" + std::string(handle) + "' is not a window handle" + usage;
        out = SaverRequest{};
        return false;
    }
    if (count > used) {
        error = "quavers: unexpected argument '" + std::string(arguments[used]) + "'" + usage;
        out = SaverRequest{};
        return false;
    }
    return true;
}

}  // namespace windows
