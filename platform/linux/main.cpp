// quavers: the show, in a window when a display is available, else in the
// terminal it was started from; the options (quavers --help) choose the
// screen and how the window starts.
#include <stdio.h>
#include <unistd.h>

#include "platform/common/write_all.h"
#include "platform/linux/arguments.h"
#include "platform/linux/host.h"

int main(int argc, char** argv) {
    const linuxhost::Parsed parsed = linuxhost::ParseArguments(argc, argv);
    switch (parsed.action) {
    case linuxhost::Parsed::Action::Help:
        fputs(linuxhost::Help, stdout);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    case linuxhost::Parsed::Action::Version:
        printf("quavers %s\n", QUAVERS_VERSION);
        return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    case linuxhost::Parsed::Action::Refuse:
        WriteAll(STDERR_FILENO, parsed.message.data(), parsed.message.size());
        return parsed.exitCode;
    case linuxhost::Parsed::Action::Run: break;
    }
    return linuxhost::Main(parsed.options);
}
