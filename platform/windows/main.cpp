// quavers.exe: the show in a window, or with --door FILE as a board's door
// (platform/windows/win_door.h). The show takes the board it advertises
// (platform/windows/program_arguments.h); --help and --version answer and
// exit, anything else is a usage error. What the program writes goes where
// platform/windows/standard_output.h says.
#include <stdlib.h>

#include <string>

#include "platform/windows/program_arguments.h"
#include "platform/windows/win_door.h"
#include "platform/windows/win_host.h"

namespace {

constexpr char Usage[] =
    "usage: quavers [--board-name NAME] [--board-number NUMBER] [--door FILE] | --help | --version\r\n";

constexpr char Help[] =
    "usage: quavers [--board-name NAME] [--board-number NUMBER] [--door FILE] | --help | --version\r\n"
    "\r\n"
    "Five spinning, shaded 3-D notes advertise a dial-up board, 320 x 200 in\r\n"
    "256 colours at the PC's own pace, in a window. Hold Esc to end the show;\r\n"
    "the farewell lines then go to standard output, or, when the program was\r\n"
    "not started from a console, to the window until a key is pressed.\r\n"
    "\r\n"
    "  --board-name NAME      the board the show advertises: 1 to 10 of A-Z, 0-9,\r\n"
    "                         space, + - ( ) (lower case shown as upper case)\r\n"
    "  --board-number NUMBER  its dial-up number: 1 to 11 of 0-9, space, + - ( )\r\n"
    "  --door FILE            the show as a board's door: FILE is the board's\r\n"
    "                         door32.sys (or its folder), whose line 2 is the\r\n"
    "                         caller's socket\r\n"
    "\r\n"
    "Keys:\r\n"
    "  Esc (held)       end the show (so do closing the window and Ctrl+C)\r\n"
    "  F11, Alt+Enter   fullscreen on and off\r\n"
    "\r\n"
    "Environment:\r\n"
    "  NO_COLOR         set: the farewell without colours\r\n"
    "  QUAVERS_BOARD_NAME, QUAVERS_BOARD_NUMBER  as --board-name and --board-number,\r\n"
    "                   when those are not given\r\n";

// Exit code of an answer: 1 when it could not be written whole.
int Answer(const windows::StandardOutput& out, const std::string& text) {
    return windows::WriteAll(out, text.data(), text.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const windows::StandardOutput out = windows::OpenStandardOutput();
    std::string error;
    const windows::ProgramRequest request = windows::ParseProgramArguments(
        argc - 1, argv + 1, getenv("QUAVERS_BOARD_NAME"), getenv("QUAVERS_BOARD_NUMBER"), error);
    switch (request.action) {
    case windows::ProgramRequest::Action::Help: return Answer(out, Help);
    case windows::ProgramRequest::Action::Version:
        return Answer(out, std::string("quavers ") + QUAVERS_VERSION + "\r\n");
    case windows::ProgramRequest::Action::Refuse:
        Answer(out, error.empty() ? std::string(Usage) : error + "\r\n" + Usage);
        return 2;
    case windows::ProgramRequest::Action::Run: break;
    }
    windows::Options options;
    options.board = request.board;
    if (!request.door.empty()) return windows::DoorMain(request.door, options);
    return windows::Main(out, options);
}
