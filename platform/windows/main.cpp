// quavers.exe: the show in a window, or with --door FILE as a board's door
// (platform/windows/win_door.h). --help and --version answer and exit,
// anything else is a usage error. What the
// program writes goes where platform/windows/standard_output.h says.
#include <string.h>

#include <string>

#include "platform/windows/win_door.h"
#include "platform/windows/win_host.h"

namespace {

constexpr char Usage[] = "usage: quavers [--door FILE | --help | --version]\r\n";

constexpr char Help[] =
    "usage: quavers [--door FILE | --help | --version]\r\n"
    "\r\n"
    "Five spinning, shaded 3-D notes advertise a dial-up board, 320 x 200 in\r\n"
    "256 colours at the PC's own pace, in a window. Hold Esc to end the show;\r\n"
    "the farewell lines then go to standard output, or, when the program was\r\n"
    "not started from a console, to the window until a key is pressed.\r\n"
    "\r\n"
    "With --door FILE the show is a board's door: FILE is the board's\r\n"
    "door32.sys (or its folder), whose line 2 is the caller's socket.\r\n"
    "\r\n"
    "Keys:\r\n"
    "  Esc (held)       end the show (so do closing the window and Ctrl+C)\r\n"
    "  F11, Alt+Enter   fullscreen on and off\r\n"
    "\r\n"
    "Environment:\r\n"
    "  NO_COLOR         set: the farewell without colours\r\n";

// Exit code of an answer: 1 when it could not be written whole.
int Answer(const windows::StandardOutput& out, const std::string& text) {
    return windows::WriteAll(out, text.data(), text.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const windows::StandardOutput out = windows::OpenStandardOutput();
    if (argc == 2 && strcmp(argv[1], "--help") == 0) return Answer(out, Help);
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return Answer(out, std::string("quavers ") + QUAVERS_VERSION + "\r\n");
    if (argc == 3 && strcmp(argv[1], "--door") == 0) return windows::DoorMain(argv[2], windows::Options{});
    if (argc == 2 && strncmp(argv[1], "--door=", 7) == 0) return windows::DoorMain(argv[1] + 7, windows::Options{});
    if (argc > 1) {
        Answer(out, Usage);
        return 2;
    }
    return windows::Main(out, windows::Options{});
}
