// The command line of quavers.exe: --help or --version alone, else the
// board the show advertises, --board-name NAME and --board-number NUMBER
// (also --board-name=NAME), each alone or together; the one not given
// comes from QUAVERS_BOARD_NAME or QUAVERS_BOARD_NUMBER when set and not
// empty, else it is the show's own; and --door FILE (or --door=FILE), the
// show as a board's door.
#pragma once

#include <string>

#include "driver/board.h"

namespace windows {

struct ProgramRequest {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    BoardTexts board = DefaultBoard;  // Run
    std::string door;                 // Run: the drop file, empty for the window
};

// Reads the arguments after the program's name; name and number are the
// variables' values (null: unset). Refuse: error holds one line naming
// what was wrong, without a line end (empty: only the usage line is due).
ProgramRequest ParseProgramArguments(int count, const char* const* arguments, const char* name, const char* number,
                                     std::string& error);

}  // namespace windows
