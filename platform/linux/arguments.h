// The quavers program's command line: getopt_long over a table of one row
// per option, answered as GNU programs answer (see gnu_options.h).
#pragma once

#include <string>

#include "platform/linux/host.h"

namespace linuxhost {

struct Parsed {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    Options options;      // Run: what the show starts with
    std::string message;  // Refuse: the lines for standard error
    int exitCode = 0;     // Refuse: 2
};

// Reads the arguments (argv[0] is the program's path); argv may be
// reordered, as getopt_long does.
Parsed ParseArguments(int argc, char** argv);

// What --help prints, its usage line first.
extern const char Help[];

}  // namespace linuxhost
