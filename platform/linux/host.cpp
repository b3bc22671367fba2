#include "platform/linux/host.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/common/text_output.h"
#include "platform/common/write_all.h"
#include "platform/linux/sdl/window_screen.h"
#include "platform/linux/terminal/capabilities.h"
#include "platform/linux/terminal/terminal_screen.h"

namespace linuxhost {

const char NoScreenMessage[] =
    "quavers: no display and no terminal to show on; "
    "'quavers-render --realtime 20 --gif quavers.gif' renders the show to a file instead\n";

runtime::Host ProcessHost() {
    runtime::Host host;
    host.write = [](const char* bytes, size_t count) { WriteAll(STDOUT_FILENO, bytes, count); };
    host.exit = [](int code) { _exit(code); };
    return host;
}

host::ColourDepth StandardOutputColours() {
    const char* noColour = getenv("NO_COLOR");
    if (noColour && *noColour) return host::ColourDepth::None;
    if (!isatty(STDOUT_FILENO)) return host::ColourDepth::None;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < vga::TextColumns) return host::ColourDepth::None;
    // the farewell's repaint moves the cursor
    const terminal::Capabilities capabilities = terminal::ReadCapabilities(getenv("TERM"), getenv("COLORTERM"));
    return capabilities.cursorAddressing ? capabilities.colours : host::ColourDepth::None;
}

bool StandardOutputStyled() { return StandardOutputColours() != host::ColourDepth::None; }

namespace {

// SIGINT, SIGTERM and SIGHUP end the show as Esc does; SIGWINCH, SIGTSTP and
// SIGCONT go to the screen. All are blocked in every thread and read by one
// thread from a signal descriptor, so nothing of this runs in a signal
// handler. The thread is stopped through a descriptor of its own, which no
// other process can reach.
sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&set, s);
    return set;
}

void SignalLoop(runtime::ShowState* state, runtime::Screen* shown, int signals, int stop) {
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;  // the program is ending
        signalfd_siginfo info{};
        if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP)
            state->mailbox.RequestQuit();
        else
            shown->OnSignal(signal);
    }
}

std::unique_ptr<runtime::Screen> OpenScreen(runtime::Mailbox& mailbox, const std::string& choice,
                                            std::string& refusal) {
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    const bool displayAvailable = (display && *display) || (wayland && *wayland) || (driver && *driver);
    if (choice == "window" || (choice.empty() && displayAvailable)) {
        std::unique_ptr<runtime::Screen> window = sdl::OpenWindowScreen(mailbox);
        if (window || choice == "window") return window;
    }
    return terminal::OpenTerminalScreen(mailbox, refusal);
}

}  // namespace

int Main(const Options& options, Stats* stats) {
    signal(SIGPIPE, SIG_IGN);
    // every thread started from here on leaves these signals to sigwait
    const sigset_t handled = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    runtime::ShowState& state = runtime::Begin(StandardOutputColours(), ProcessHost());

    std::string refusal;
    std::unique_ptr<runtime::Screen> shown = OpenScreen(state.mailbox, options.screen, refusal);
    if (!shown) {
        pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
        if (refusal.empty()) refusal = NoScreenMessage;
        WriteAll(STDERR_FILENO, refusal.data(), refusal.size());
        return 1;
    }
    const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC);
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (signalFd < 0 || stopFd < 0) {
        perror("quavers: signal descriptors");
        return 1;
    }
    std::thread signals(SignalLoop, &state, shown.get(), signalFd, stopFd);
    const int exitCode = state.Run(*shown, options);
    const uint64_t one = 1;
    WriteAll(stopFd, reinterpret_cast<const char*>(&one), sizeof one);
    signals.join();
    close(signalFd);
    close(stopFd);
    shown.reset();
    if (stats) *stats = state.ReadStats();
    return exitCode;
}

}  // namespace linuxhost
