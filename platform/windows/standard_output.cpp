/*
 * Finds a standard output for a window program. It uses the inherited handle when that handle is a
 * real file, pipe or console, else the parent's console opened as CONOUT$, else nothing. WriteAll
 * then writes through that handle in chunks.
 */
#include "platform/windows/standard_output.h"

#include <stdlib.h>
#include <windows.h>

#include "platform/parts/vga.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace windows {

namespace {

bool Usable(HANDLE handle) {
    // A handle whose type Windows cannot tell counts as no output.
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Colours in a console that takes virtual-terminal sequences (Windows 10
// and later) and is at least 80 columns wide, unless NO_COLOR is set.
bool ConsoleStyled(HANDLE handle) {
    const char* noColour = getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;
    if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
        !SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle, &info)) return false;
    return info.srWindow.Right - info.srWindow.Left + 1 >= vga::TextColumns;
}

}  // namespace

StandardOutput OpenStandardOutput() {
    StandardOutput out;
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!Usable(handle)) {
        handle = nullptr;
        // This fails when the parent has no console, as when Explorer starts the program; the
        // output then stays nowhere.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
            if (!Usable(handle)) handle = nullptr;
        }
    }
    if (!handle) return out;
    out.handle = handle;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, not on a file or a pipe.
    out.console = GetConsoleMode(handle, &mode) != 0;
    out.styled = out.console && ConsoleStyled(handle);
    return out;
}

bool WriteAll(const StandardOutput& out, const char* bytes, size_t count) {
    if (!out.handle) return false;
    while (count > 0) {
        // WriteFile takes a DWORD count, and chunks of at most 0x40000000 bytes keep each one in
        // range, so 3 GiB goes out in three writes.
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD written = 0;
        // A write of zero bytes counts as a failure, since the loop would otherwise never end.
        if (!WriteFile(static_cast<HANDLE>(out.handle), bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

}  // namespace windows
