#include "platform/windows/win_door.h"

// winsock2.h before windows.h
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include <string>

#include "platform/callers/door_file.h"

namespace windows {

namespace {

// One line on standard error, when there is one (a board may start the door
// without).
void Complain(const std::string& what) {
    const std::string line = "quavers: --door: " + what + "\r\n";
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Whether handle is an open socket of this process: one that says how many
// bytes wait to be read. (Asked so rather than for the socket's type, which
// wine's Winsock answers only for sockets the process made itself.)
bool OpenSocket(uint64_t handle) {
    if (handle == 0 || handle == static_cast<uint64_t>(INVALID_SOCKET)) return false;
    u_long waiting = 0;
    return ioctlsocket(static_cast<SOCKET>(handle), FIONREAD, &waiting) == 0;
}

// Writes every byte to the caller's socket, through the socket's handle as
// a file (the board's own mode of the socket left as it is); false when
// the caller hung up.
bool WriteAll(SOCKET socket, const char* bytes, size_t count) {
    while (count > 0) {
        DWORD written = 0;
        const DWORD piece = count < 65536 ? static_cast<DWORD>(count) : 65536;
        if (!WriteFile(reinterpret_cast<HANDLE>(socket), bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

}  // namespace

int DoorMain(const std::string& path, const runtime::Options&) {
    callers::DoorFile door;
    std::string error;
    if (!callers::ReadDoorFile(path, door, error)) {
        Complain(error);
        return 2;
    }
    if (door.comm != callers::DoorFile::Comm::Telnet) {
        // a Windows board hands a door its caller as a socket
        Complain("line 1: comm type " + std::to_string(static_cast<int>(door.comm)) +
                 " (only 2, telnet, is served on Windows)");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        Complain("Winsock did not start");
        return 2;
    }
    if (!OpenSocket(door.handle)) {
        Complain("line 2: " + std::to_string(door.handle) + " is not an open socket");
        return 2;
    }
    const SOCKET caller = static_cast<SOCKET>(door.handle);
    if (!door.ansi()) {
        WriteAll(caller, callers::NeedsAnsiLine, strlen(callers::NeedsAnsiLine));
        return 0;
    }
    Complain("the ANSI-BBS picture is not in the Windows program yet");
    return 2;
}

}  // namespace windows
