// quavers: the show, in a window when a display is available, else in the
// terminal it was started from; the options (quavers --help) choose the
// screen and how the window starts.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/parts/write_all.h"
#include "platform/linux/arguments.h"
#include "platform/linux/display_screens.h"
#include "platform/linux/host.h"

namespace {

// The signals the program takes itself are blocked before anything else of
// it runs, before every library's initialiser (the libraries take some 10 ms
// to start, during which a screen-saver daemon's SIGTERM ended the program
// with status 143 instead of 0); only the loading of the libraries comes
// first.
void BlockSignalsFirst(int, char**, char**) {
    const sigset_t handled = linuxhost::HandledSignals();
    sigprocmask(SIG_BLOCK, &handled, nullptr);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const blockSignalsFirst)(int, char**, char**) = BlockSignalsFirst;

}  // namespace

int main(int argc, char** argv) {
    const linuxhost::Parsed parsed = linuxhost::ParseArguments(argc, argv);
    if (parsed.action != linuxhost::Parsed::Action::Run) {
        // no show: the signals act as they do for any program
        const sigset_t handled = linuxhost::HandledSignals();
        sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    }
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
    // a run that needs a display goes on in the program that has one
    linuxhost::HandOverIfNeeded(argv, parsed.options);
    return linuxhost::Main(parsed.options);
}
