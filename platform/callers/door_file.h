// The drop file a board writes for a door: door32.sys, eleven lines (CR LF
// or LF): comm type (0 local, 1 serial, 2 telnet), the handle of the
// caller's connection, baud, board name, user record, real name, alias,
// security level, minutes left, emulation (0 ASCII, 1 ANSI, 2 Avatar, 3
// RIP, 4 Max), node. Lines after the eleventh are ignored.
//
// The file is the board's and is only read: at most MaxBytes, text only
// (a NUL or another control byte but tab, CR and LF makes it binary and
// refused). Portable C++: the file is read through the C library and the
// standard file system library; whether the handle is a live socket is the
// host's question.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace callers {

struct DoorFile {
    enum class Comm : uint8_t { Local = 0, Serial = 1, Telnet = 2 };
    Comm comm = Comm::Local;
    uint64_t handle = 0;  // the socket (a descriptor, or a Windows SOCKET)
    int minutesLeft = 0;
    int emulation = 0;  // 0 ASCII; 1..4 draw ANSI
    bool ansi() const { return emulation >= 1; }
};

constexpr size_t MaxDoorFileBytes = 4096;

// Reads a drop file's text: true with door filled, or false with one line
// (no line feed) saying what is wrong.
bool ParseDoorFile(const std::string& text, DoorFile& door, std::string& error);

// Reads the drop file at path: a file, or a folder that holds door32.sys.
// The name door32.sys is matched in any case of letters, in path's folder
// when path itself does not exist. False with one line in error when it
// cannot be read or is malformed.
bool ReadDoorFile(const std::string& path, DoorFile& door, std::string& error);

// The line a caller whose terminal draws no ANSI gets instead of the show.
extern const char NeedsAnsiLine[];

}  // namespace callers
