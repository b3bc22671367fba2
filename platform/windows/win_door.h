// quavers.exe --door FILE: the show as a Windows board's door. The board
// writes door32.sys and starts the door with the caller's connection open:
// line 2 of the drop file is the SOCKET handle the door inherits, on a
// telnet stream the board has already negotiated. The caller gets the
// ANSI-BBS picture (CP437 halves in the 16 colours, platform/parts's
// symbols) until Esc, Ctrl+C or 15 s before their minutes run out, then the
// farewell. The door only reads and writes on the socket: it never closes
// it, shuts it down or changes its mode, and ends without tearing down
// Winsock, for the socket is the board's. A caller who hangs up ends the
// door at once with exit code 0.
#pragma once

#include <string>

#include "platform/runtime/runtime.h"

namespace windows {

// Runs the door from the drop file at path (a file, or a folder that holds
// door32.sys); the program's exit code. A drop file it cannot use (missing,
// malformed, a handle that is no open stream socket, a comm type other than
// telnet) gets one line on standard error and 2, with nothing sent to the
// caller. A caller whose terminal draws no ANSI gets one line and 0.
int DoorMain(const std::string& path, const runtime::Options& options);

}  // namespace windows
