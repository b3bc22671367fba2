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
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "platform/parts/pacing.h"
#include "platform/parts/text_output.h"
#include "platform/parts/write_all.h"
#include "platform/linux/display_screens.h"
#include "platform/linux/sdl/displays_named.h"
#include "platform/callers/door_file.h"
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

parts::ColourDepth StandardOutputColours() {
    const char* noColour = getenv("NO_COLOR");
    if (noColour && *noColour) return parts::ColourDepth::None;
    if (!isatty(STDOUT_FILENO)) return parts::ColourDepth::None;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < vga::TextColumns) return parts::ColourDepth::None;
    // the farewell's repaint moves the cursor
    const terminal::Capabilities capabilities = terminal::ReadCapabilities(getenv("TERM"), getenv("COLORTERM"));
    return capabilities.cursorAddressing ? capabilities.colours : parts::ColourDepth::None;
}

bool StandardOutputStyled() { return StandardOutputColours() != parts::ColourDepth::None; }

namespace {

// SIGINT, SIGTERM and SIGHUP end the show as Esc does; SIGWINCH, SIGTSTP and
// SIGCONT go to the screen. All are blocked in every thread and read by one
// thread from a signal descriptor, so nothing of this runs in a signal
// handler. The thread runs from before the screen opens until the program
// returns, and is stopped through a descriptor of its own, which no other
// process can reach.
//
// Whatever the program is waiting on (a window system that never answers,
// a terminal that never reads), an ending signal ends it within a second:
// if the program has not returned QuitGrace after the first one, the
// terminal is put back where the screen took it and the process ends with
// that signal's status.
constexpr int64_t QuitGrace = 800000000;  // ns

}  // namespace

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&set, s);
    return set;
}

namespace {

// Memory that cannot be had (a screen saver's window grown huge, under an
// address-space limit) ends the program with one line, the terminal put
// back first, never with an abort.
[[noreturn]] void OutOfMemory() {
    terminal::RestoreTerminalNow();
    static const char line[] = "quavers: out of memory\n";
    WriteAll(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

[[noreturn]] void EndBySignal(int signal) {
    terminal::RestoreTerminalNow();
    // the default action, unblocked in this thread alone
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The screen that SIGWINCH, SIGTSTP and SIGCONT go to (null: none); the
// lock keeps it alive while it takes one.
struct ScreenSlot {
    std::mutex mutex;
    runtime::Screen* screen = nullptr;
};

// quiet: a screen-saver run, which an ending signal ends at once and
// silently, with exit code 0 (the daemon sends SIGTERM when the user comes
// back); clearRoot: on the bare root window, which is then cleared.
void SignalLoop(runtime::Runtime* state, ScreenSlot* shown, int signals, int stop, bool quiet, bool clearRoot) {
    int quitSignal = 0;
    int64_t quitDeadline = 0;
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {stop, POLLIN, 0}};
        int timeout = -1;
        if (quitSignal) {
            const int64_t left = quitDeadline - pacing::MonotonicNow();
            if (left <= 0) EndBySignal(quitSignal);
            timeout = static_cast<int>((left + 999999) / 1000000);
        }
        if (poll(fds, 2, timeout) <= 0) continue;
        if (fds[1].revents) return;  // the program is ending
        signalfd_siginfo info{};
        if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
            if (quiet) {
                if (clearRoot) ClearRoot();
                _exit(0);
            }
            if (!quitSignal) {
                quitSignal = signal;
                quitDeadline = pacing::MonotonicNow() + QuitGrace;
            }
            state->mailbox.RequestQuit();
        } else {
            std::lock_guard<std::mutex> lock(shown->mutex);
            if (shown->screen) shown->screen->OnSignal(signal);
        }
    }
}

// Runs the signal thread while it lives.
class SignalThread {
public:
    SignalThread(runtime::Runtime& state, const sigset_t& handled, bool quiet, bool clearRoot)
        : signals_(signalfd(-1, &handled, SFD_CLOEXEC)), stop_(eventfd(0, EFD_CLOEXEC)) {
        if (signals_ >= 0 && stop_ >= 0)
            thread_ = std::thread(SignalLoop, &state, &screen_, signals_, stop_, quiet, clearRoot);
    }
    ~SignalThread() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            WriteAll(stop_, reinterpret_cast<const char*>(&one), sizeof one);
            thread_.join();
        }
        if (signals_ >= 0) close(signals_);
        if (stop_ >= 0) close(stop_);
    }
    SignalThread(const SignalThread&) = delete;
    SignalThread& operator=(const SignalThread&) = delete;

    bool running() const { return thread_.joinable(); }
    // The screen that SIGWINCH, SIGTSTP and SIGCONT go to (null: none).
    void SetScreen(runtime::Screen* screen) {
        std::lock_guard<std::mutex> lock(screen_.mutex);
        screen_.screen = screen;
    }

private:
    int signals_, stop_;
    ScreenSlot screen_;
    std::thread thread_;
};

std::unique_ptr<runtime::Screen> OpenScreen(runtime::Mailbox& mailbox, const Options& options, std::string& refusal) {
    const std::string& choice = options.screen;
    const bool displayAvailable = sdl::DisplaysNamed(getenv).any();
    if (choice == "window" || (choice.empty() && displayAvailable)) {
        std::unique_ptr<runtime::Screen> window = OpenWindow(mailbox, options);
        if (window) return window;
        if (choice == "window") {
            refusal = displayAvailable ? "quavers: --window: the display refused a window\n"
                                       : "quavers: --window: no display to open a window on (DISPLAY and "
                                         "WAYLAND_DISPLAY are unset)\n";
            return nullptr;
        }
    }
    return terminal::OpenTerminalScreen(mailbox, refusal, options.terminalPicture, displayAvailable);
}

// The show's farewell waits at most this long for a caller to take it.
constexpr int64_t CallerWriteNanoseconds = 2000000000;
// A door ends this long before the caller's minutes run out.
constexpr int DoorMarginSeconds = 15;

bool OpenSocket(uint64_t handle) {
    if (handle > 0x7FFFFFFF) return false;
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(static_cast<int>(handle), SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// One caller: --telnet, or --door FILE.
int CallerMain(const Options& options, const sigset_t& handled, Stats* stats) {
    using terminal::CallerLink;
    terminal::CallerStart start;
    runtime::Options run = options;
    std::shared_ptr<CallerLink> link;
    if (options.telnet) {
        // inetd hands the connection as standard error too: a message
        // there would reach the caller unframed
        struct stat in {
        }, error{};
        if (fstat(STDIN_FILENO, &in) == 0 && fstat(STDERR_FILENO, &error) == 0 && in.st_dev == error.st_dev &&
            in.st_ino == error.st_ino) {
            const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null >= 0) {
                dup2(null, STDERR_FILENO);
                close(null);
            }
        }
        link = std::make_shared<CallerLink>(STDIN_FILENO, STDOUT_FILENO, CallerLink::Protocol::TelnetServer);
    } else {
        callers::DoorFile door;
        std::string error;
        if (callers::ReadDoorFile(options.door, door, error) && door.comm == callers::DoorFile::Comm::Telnet &&
            !OpenSocket(door.handle))
            error = "line 2: " + std::to_string(door.handle) + " is not an open socket";
        if (!error.empty()) {
            const std::string line = "quavers: --door: " + error + "\n";
            WriteAll(STDERR_FILENO, line.data(), line.size());
            return 2;
        }
        const bool socket = door.comm == callers::DoorFile::Comm::Telnet;
        const int fd = static_cast<int>(door.handle);
        link = socket ? std::make_shared<CallerLink>(fd, fd, CallerLink::Protocol::TelnetPassive)
                      : std::make_shared<CallerLink>(STDIN_FILENO, STDOUT_FILENO, CallerLink::Protocol::Raw);
        if (!door.ansi()) {
            link->WriteWaiting(callers::NeedsAnsiLine, strlen(callers::NeedsAnsiLine),
                               pacing::MonotonicNow() + CallerWriteNanoseconds);
            link->Finish(pacing::MonotonicNow() + CallerWriteNanoseconds);
            return 0;
        }
        // the show ends in time for the farewell, before the board ends the call
        const int seconds = door.minutesLeft * 60 - DoorMarginSeconds;
        if (seconds <= 0) return 0;
        run.quitAfterSeconds = seconds;
        start.ansiOnly = true;
    }
    const char* idle = getenv("QUAVERS_TEST_CALLER_IDLE_MS");
    if (idle) {
        // tests only: a shorter limit, never a longer one
        char* end = nullptr;
        const long milliseconds = strtol(idle, &end, 10);
        const int64_t limit =
            end && *end == '\0' && milliseconds > 0 ? static_cast<int64_t>(milliseconds) * 1000000 : 0;
        if (limit > 0 && limit < start.idleNanoseconds) start.idleNanoseconds = limit;
    }
    runtime::Host host;
    host.write = [link](const char* bytes, size_t count) {
        link->WriteWaiting(bytes, count, pacing::MonotonicNow() + CallerWriteNanoseconds);
    };
    host.exit = [](int code) { _exit(code); };
    runtime::Runtime& state = runtime::Begin(parts::ColourDepth::None, std::move(host));
    start.textColours = [&state](parts::ColourDepth colours) { state.text->SetColours(colours); };
    // an ending signal (the service stopped) ends the call at once
    SignalThread signals(state, handled, true, false);
    if (!signals.running()) {
        perror("quavers: signal descriptors");
        return 1;
    }
    std::unique_ptr<runtime::Screen> shown = terminal::OpenCallerScreen(state.mailbox, link, std::move(start));
    if (!shown) {
        perror("quavers: the caller's screen");
        return 1;
    }
    const int exitCode = state.Run(*shown, run);
    shown.reset();
    // the farewell reaches the caller before the connection ends
    link->Finish(pacing::MonotonicNow() + CallerWriteNanoseconds);
    if (stats) *stats = state.ReadStats();
    return exitCode;
}

}  // namespace

bool NeedsDisplay(const Options& options) {
    if (options.saver.active()) return true;
    if (options.telnet || !options.door.empty()) return false;
    return options.screen == "window" || (options.screen.empty() && sdl::DisplaysNamed(getenv).any());
}

int Main(const Options& options, Stats* stats) {
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(OutOfMemory);
    // every thread started from here on leaves these signals to sigwait
    const sigset_t handled = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    if (options.telnet || !options.door.empty()) return CallerMain(options, handled, stats);

    const bool saverRun = options.saver.active();
    runtime::Host processHost = ProcessHost();
    // a screen-saver run says nothing: no farewell
    if (saverRun) processHost.write = [](const char*, size_t) {};
    runtime::Runtime& state =
        runtime::Begin(saverRun ? parts::ColourDepth::None : StandardOutputColours(), std::move(processHost));
    // from here on a signal ends the program at any moment, the opening of
    // the screen and its closing included
    SignalThread signals(state, handled, saverRun, options.saver.kind == saver::Target::Kind::Root);
    if (!signals.running()) {
        perror("quavers: signal descriptors");
        return 1;
    }

    std::string refusal;
    std::unique_ptr<runtime::Screen> shown =
        saverRun ? OpenSaver(state.mailbox, options.saver, refusal) : OpenScreen(state.mailbox, options, refusal);
    if (!shown) {
        if (refusal.empty()) refusal = NoScreenMessage;
        WriteAll(STDERR_FILENO, refusal.data(), refusal.size());
        return 1;
    }
    signals.SetScreen(shown.get());
    const int exitCode = state.Run(*shown, options);
    signals.SetScreen(nullptr);
    shown.reset();
    if (stats) *stats = state.ReadStats();
    return exitCode;
}

}  // namespace linuxhost
