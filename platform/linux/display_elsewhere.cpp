// The display's screens in the program without them (quavers): a run that
// needs a display becomes the window program, found beside this one (the
// build tree) or where the package installs it, never on a search path.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "platform/command_line/quoted.h"
#include "platform/linux/display_screens.h"
#include "platform/parts/write_all.h"

namespace linuxhost {

namespace {

constexpr char WindowProgramName[] = "quavers-window";

// The window program's path: beside this program's own file, else at the
// installed place relative to it; empty when neither is there.
std::string WindowProgram() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    const char* slash = strrchr(self, '/');
    if (!slash) return {};
    const std::string directory(self, static_cast<size_t>(slash - self));
    for (const char* relative : {WindowProgramName, QUAVERS_WINDOW_PROGRAM_FROM_BINARY}) {
        const std::string path = directory + "/" + relative;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

}  // namespace

void HandOverIfNeeded(char** argv, const Options& options) {
    if (!NeedsDisplay(options)) return;
    const std::string program = WindowProgram();
    if (!program.empty()) execv(program.c_str(), argv);
    const int error = errno;
    // a window that was only the first choice: the terminal instead
    if (!options.saver.active() && options.screen.empty()) return;
    const std::string line = program.empty()
        ? std::string("quavers: no window program (") + WindowProgramName + ") is installed with this one\n"
        : "quavers: " + command_line::QuotedPath(program) + ": " + strerror(error) + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

// A run that needs a display was handed over, or ended above: these are
// reached only by a window that was the first choice and could not start.
std::unique_ptr<runtime::Screen> OpenWindow(runtime::Mailbox&, const Options&) { return nullptr; }

std::unique_ptr<runtime::Screen> OpenSaver(runtime::Mailbox&, const saver::Target&, std::string& refusal) {
    refusal = std::string("quavers: no window program (") + WindowProgramName + ") is installed with this one\n";
    return nullptr;
}

void ClearRoot() {}  // nothing of this program's was drawn there

}  // namespace linuxhost
