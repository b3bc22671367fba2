/*
 * Shows the show in the controlling terminal. OpenTerminalScreen opens the terminal and a
 * non-blocking wake pipe; Run, on the screen's thread, polls both, feeds terminal bytes to an
 * InputParser and turns its inputs into mailbox key bytes or quit requests. Signals only set flags
 * and wake the loop, and the loop then suspends, re-enters or refits. EnterGraphics puts the
 * terminal in raw mode and installs crash handlers that restore it; LeaveGraphics and the
 * destructor undo both. Frames are drawn as half blocks, one write each.
 */
#include "platform/native/terminal/terminal_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/common/pacing.h"
#include "platform/common/write_all.h"
#include "platform/common/palette.h"
#include "platform/native/terminal/half_blocks.h"
#include "platform/native/terminal/terminal_input.h"

namespace terminal {

namespace {

constexpr char EnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// the kitty keyboard protocol's query, then the primary device attributes
// that every terminal answers, so an answer to the first means support
constexpr char QuerySequence[] = "\x1b[?u\x1b[c";
// disambiguate, report event types, report all keys as escape codes
constexpr char PushKeyboard[] = "\x1b[>11u";
// Sent by Leave and by the crash handler; the kitty string differs only by a leading sequence,
// used once PushKeyboard has been sent.
constexpr char RestorePlain[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char RestoreKitty[] = "\x1b[<u\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

// What a crash signal's handler needs, set before the terminal changes.
int crashFd = -1;
termios crashSaved;
// Exchanged to null by the first crash handler, so the restore runs once; null also means nothing
// to restore.
std::atomic<const char*> crashRestore{nullptr};

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

void OnCrash(int signal) {
    // A second crash signal raised during the restore finds null and goes straight to its default
    // action.
    const char* restore = crashRestore.exchange(nullptr);
    if (restore) {
        const ssize_t ignored = write(crashFd, restore, strlen(restore));
        (void)ignored;
        // TCSAFLUSH also discards input typed but not read.
        tcsetattr(crashFd, TCSAFLUSH, &crashSaved);
    }
    // SA_RESETHAND made the default action current: it follows when the
    // handler returns
    raise(signal);
}

class TerminalScreen final : public screen::Screen {
public:
    // Owns fd and both pipe ends; the destructor closes them.
    TerminalScreen(screen::Mailbox& mailbox, int fd, int wakeRead, int wakeWrite)
        : Screen(mailbox), fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {
        truecolor_ = host::TruecolorAnnounced();
    }
    ~TerminalScreen() override {
        // Left first, so the restore sequence still has an open terminal to go to.
        Leave();
        close(wakeRead_);
        close(wakeWrite_);
        close(fd_);
    }

    void Wake() override {
        const char byte = 1;
        // The pipe is non-blocking: when it is full, the write fails, but the pipe is already
        // readable, so the loop still wakes.
        const ssize_t ignored = write(wakeWrite_, &byte, 1);
        (void)ignored;
    }

    // Only flags here; Run acts on them on the screen's thread.
    void OnSignal(int signal) override {
        if (signal == SIGWINCH) resized_.store(true);
        if (signal == SIGTSTP) suspend_.store(true);
        if (signal == SIGCONT) resumed_.store(true);
        Wake();
    }

    void Run() override {
        std::vector<Input> inputs;
        for (;;) {
            // Until entered, the terminal is polled with no events, so nothing is read outside the
            // show's screen, though hangups still report; after a hangup its fd is -1, which poll
            // skips.
            pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {hungUp_ ? -1 : fd_, static_cast<short>(entered_ ? POLLIN : 0), 0}};
            int timeout = 250;
            const int64_t deadline = parser_.Deadline();
            if (deadline >= 0) {
                // Rounds up to milliseconds: a deadline 12.3 ms ahead gives 13, clamped to 0 to
                // 250.
                const int64_t wait = (deadline - pacing::MonotonicNow() + 999999) / 1000000;
                timeout = wait < 0 ? 0 : wait < 250 ? static_cast<int>(wait) : 250;
            }
            const int ready = poll(fds, 2, timeout);
            // A failing poll sleeps 10 ms rather than spinning.
            if (ready < 0 && errno != EINTR) pacing::SleepUntil(pacing::MonotonicNow() + 10000000);
            if (ready > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                // the terminal is gone: the show ends as with SIGHUP
                hungUp_ = true;
                mailbox().RequestQuit();
            }
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                char drain[64];
                // Drained until empty; the non-blocking read then fails and ends the loop.
                while (read(wakeRead_, drain, sizeof drain) > 0) {
                }
            }
            inputs.clear();
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                char bytes[256];
                // At most 256 bytes a pass; the rest stays readable for the next poll.
                const ssize_t n = read(fd_, bytes, sizeof bytes);
                if (n > 0) parser_.Feed(bytes, static_cast<size_t>(n), pacing::MonotonicNow(), inputs);
            }
            // Ticked every pass, so a lone ESC is decided even when no new bytes come.
            parser_.Tick(pacing::MonotonicNow(), inputs);
            for (Input input : inputs) Handle(input);
            if (suspend_.exchange(false)) Suspend();
            if (resumed_.exchange(false) && entered_) Reenter();
            if (resized_.exchange(false) && entered_) Refit();
            Service();
            // The loop ends only once the show has finished.
            if (mailbox().ShowDone()) return;
        }
    }

private:
    void Handle(Input input) {
        switch (input) {
        case Input::EscPressed:
            // 0x01 presses Esc in the show's key table, 0x81 releases it.
            mailbox().DeliverKey(0x01);
            break;
        case Input::EscReleased:
            mailbox().DeliverKey(0x81);
            break;
        case Input::EscTapped:
            // held until the frame's test has seen it: the test ends the show
            mailbox().DeliverKey(0x01);
            break;
        case Input::Interrupt:
            mailbox().RequestQuit();
            break;
        case Input::Suspend:
            // Handled later in Run, as a SIGTSTP would be.
            suspend_.store(true);
            break;
        case Input::KittyKeyboard:
            // Pushed once per entry; the crash restore switches with it, so a crash also undoes
            // the push.
            if (entered_ && !kitty_) {
                kitty_ = true;
                crashRestore.store(RestoreKitty);
                Send(PushKeyboard);
            }
            break;
        }
    }

    void EnterGraphics() override { Enter(); }
    void LeaveGraphics() override { Leave(); }

    void Send(const char* bytes) { WriteAll(fd_, bytes, strlen(bytes)); }

    void Enter() {
        // Without settings to restore, nothing is changed and entered_ stays false, so Show writes
        // nothing.
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        // ISIG is kept, so the terminal's signal keys still raise signals; VMIN and VTIME 0 make
        // reads return at once.
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        // The crash state is set before tcsetattr, so a crash right after the change still
        // restores the terminal.
        crashFd = fd_;
        crashSaved = saved_;
        crashRestore.store(RestorePlain);
        struct sigaction action{};
        action.sa_handler = OnCrash;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int s : CrashSignals) sigaction(s, &action, nullptr);
        tcsetattr(fd_, TCSAFLUSH, &raw);
        entered_ = true;
        kitty_ = false;
        Send(EnterSequence);
        // The answers arrive later as input; a reply to the first becomes KittyKeyboard.
        Send(QuerySequence);
        // Sizes the blocks to the terminal and repaints any frame already taken.
        Refit();
    }

    void Leave() {
        if (!entered_) return;
        entered_ = false;
        // Cleared first, so a crash from here on writes nothing.
        crashRestore.store(nullptr);
        for (int s : CrashSignals) signal(s, SIG_DFL);
        Send(kitty_ ? RestoreKitty : RestorePlain);
        kitty_ = false;
        // nothing typed during the show is left to be read after it
        tcsetattr(fd_, TCSAFLUSH, &saved_);
    }

    void Suspend() {
        const bool wasEntered = entered_;
        Leave();
        // Stops here until SIGCONT; the resumed flag that SIGCONT sets is cleared, since this path
        // re-enters by itself.
        kill(getpid(), SIGSTOP);
        // continued
        resumed_.store(false);
        if (wasEntered) Enter();
    }

    void Reenter() {
        // continued after a stop that did not come through here: the
        // settings may have been changed by the shell
        Leave();
        Enter();
    }

    void Refit() {
        winsize size{};
        // An unknown or zero size counts as 80 columns by 24 rows.
        if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
            size.ws_col = 80;
            size.ws_row = 24;
        }
        // Pixels per cell, 0 when the terminal reports none: 1600 pixels over 200 columns gives 8.
        const int cellWidth = size.ws_xpixel ? size.ws_xpixel / size.ws_col : 0;
        const int cellHeight = size.ws_ypixel ? size.ws_ypixel / size.ws_row : 0;
        blocks_.Resize(FitCells(size.ws_col, size.ws_row, cellWidth, cellHeight));
        if (hasFrame()) Show();
    }

    void Show() override {
        if (!entered_) return;
        out_.clear();
        // Render fills out_, which is cleared above, so out_ holds exactly one frame.
        blocks_.Render(shown().frame, shown().palette, truecolor_, out_);
        // one write per frame; while it is under way newer frames replace
        // each other in the mailbox, so a slow terminal drops frames
        if (!out_.empty()) WriteAll(fd_, out_.data(), out_.size());
    }

    int fd_;
    int wakeRead_, wakeWrite_;
    bool truecolor_ = false;
    termios saved_{};
    bool entered_ = false;
    bool kitty_ = false;
    bool hungUp_ = false;
    InputParser parser_;
    HalfBlocks blocks_;
    std::string out_;
    std::atomic<bool> resized_{false}, suspend_{false}, resumed_{false};
};

}  // namespace

std::unique_ptr<screen::Screen> OpenTerminalScreen(screen::Mailbox& mailbox) {
    // The controlling terminal is opened directly, so the screen works with redirected standard
    // streams; O_NOCTTY keeps it from becoming the controlling terminal.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    termios probe;
    // A device whose settings cannot be read is no terminal to draw on.
    if (tcgetattr(fd, &probe) != 0) {
        close(fd);
        return nullptr;
    }
    int wake[2];
    // Both ends are non-blocking: Wake never blocks, and draining stops when the pipe is empty.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalScreen>(mailbox, fd, wake[0], wake[1]);
}

}  // namespace terminal
