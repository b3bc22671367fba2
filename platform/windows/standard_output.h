// Where the Windows program's standard output goes. quavers.exe is a
// window program (no console of its own), so:
//   - standard output redirected to a file or a pipe: the exact bytes go
//     there;
//   - started from a console (cmd, PowerShell, Windows Terminal): the
//     program attaches to that console and writes to it, with the
//     farewell's colours through the console's virtual-terminal sequences
//     when the console takes them and NO_COLOR is unset;
//   - neither (Explorer, a shortcut): nowhere; the window shows the text
//     screen instead.
#pragma once

#include <stddef.h>

namespace windows {

struct StandardOutput {
    void* handle = nullptr;  // HANDLE; null: nowhere
    bool console = false;    // a console rather than a file or a pipe
    bool styled = false;     // colours through virtual-terminal sequences
};

// Finds (and when needed attaches to) the standard output; once, at start.
StandardOutput OpenStandardOutput();

// Writes every byte; a failed write ends the write. False when not every
// byte was written (a full or closed output, or nowhere to write).
bool WriteAll(const StandardOutput& out, const char* bytes, size_t count);

}  // namespace windows
