// The door's drop file on any text: no crash, no sanitizer report; a file
// is taken only when it has its eleven lines of text within the size
// limit, with values in their ranges, and a refusal is one line.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/callers/door_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    callers::DoorFile door;
    std::string error;
    if (callers::ParseDoorFile(text, door, error)) {
        if (!error.empty() || size > callers::MaxDoorFileBytes) __builtin_trap();
        if (door.comm == callers::DoorFile::Comm::Serial) __builtin_trap();
        if (door.emulation < 0 || door.emulation > 4 || door.minutesLeft < 0) __builtin_trap();
        size_t lines = 0;
        for (char c : text) lines += c == '\n';
        if (lines + 1 < 11) __builtin_trap();
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
