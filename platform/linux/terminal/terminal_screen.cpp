#include "platform/linux/terminal/terminal_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/pacing.h"
#include "platform/common/palette.h"
#include "platform/keyboard_ticks.h"
#include "platform/linux/terminal/capabilities.h"
#include "platform/linux/terminal/picture_choice.h"
#include "platform/linux/terminal/pixel_picture.h"
#include "platform/linux/terminal/symbols.h"
#include "platform/linux/terminal/terminal_input.h"

namespace terminal {

namespace {

// the kitty keyboard protocol's query, then the primary device attributes
// that every terminal answers, so an answer to the first means support
constexpr char QuerySequence[] = "\x1b[?u\x1b[c";
// disambiguate, report event types, report all keys as escape codes
constexpr char PushKeyboard[] = "\x1b[>11u";
constexpr char PopKeyboard[] = "\x1b[<u";

// Ends whatever sequence a frame was cut short in: CAN cancels a control
// sequence, and the ST after it ends a picture in a terminal that reads
// CAN as part of the picture (mlterm does); elsewhere the ST does nothing.
constexpr char CancelSequence[] = "\x18\x1b\\";

// What a fatal signal's handler needs, set before the terminal changes:
// the terminal, its settings and the bytes that put it back (with and
// without the keyboard protocol).
int crashFd = -1;
termios crashSaved;
char crashPlain[256], crashKitty[256];
// null: nothing to put back; crashPlain or crashKitty: the terminal is
// taken; Ended: the process is ending, and the terminal is never taken
// again (a restore and a screen entering it at once cannot leave it taken)
constexpr char Ended[] = "";
std::atomic<const char*> crashRestore{nullptr};
// the bytes that take a picture drawn in pixels away, written first
char crashPicture[128];
std::atomic<bool> crashPictureSet{false};

// The signals that end the process by default, other than the ones the
// program takes itself (SIGINT, SIGTERM, SIGHUP end the show as Esc does)
// and SIGPIPE, which it ignores. The crash signals are taken over even
// from a handler in place (a sanitizer's); the others only where the
// default is in force, so one inherited as ignored stays ignored.
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
bool Fatal(int signal) {
    switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGPIPE:
    case SIGWINCH:
    case SIGTSTP:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGTTIN:
    case SIGTTOU: return false;
    default:
        // 32 to SIGRTMIN - 1 belong to the C library
        return signal < 32 || (signal >= SIGRTMIN && signal <= SIGRTMAX);
    }
}

// The restores under way (at most one writes; the others wait for it),
// and the screen's writes under way (a restore waits for them, so that no
// frame lands after its bytes).
std::atomic<int> crashRestoring{0};
std::atomic<int> crashWriters{0};

// Waits, a millisecond at a time and at most a second, until no restore
// is under way. Async-signal-safe.
void AwaitRestore() {
    for (int waited = 0; waited < 1000 && crashRestoring.load() > 0; ++waited) {
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
}

// Puts the terminal back without waiting on it: the picture still queued
// is discarded, a CAN ends a sequence cut short, the restoring bytes go
// only as far as the terminal takes them, and typed input is dropped.
// The first caller restores; any other, from any thread or handler,
// returns only once that restore is complete. Every signal is blocked in
// the calling thread meanwhile, so no handler interrupts a restore to
// wait for it. final: the process ends after it. Async-signal-safe.
void RestoreWithoutWaiting(bool final) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    crashRestoring.fetch_add(1);
    const char* restore = crashRestore.load();
    while (restore != Ended && !crashRestore.compare_exchange_weak(restore, final ? Ended : nullptr)) {
    }
    if (restore && restore != Ended) {
        // a write of the screen's in another thread ends at once (the
        // terminal is non-blocking); in this one it waits for nothing
        for (int waited = 0; waited < 100 && crashWriters.load() > 0; ++waited) {
            const timespec millisecond{0, 1000000};
            nanosleep(&millisecond, nullptr);
        }
        tcflush(crashFd, TCOFLUSH);
        const ssize_t cancelled = write(crashFd, CancelSequence, sizeof CancelSequence - 1);
        (void)cancelled;
        if (crashPictureSet.load()) {
            const ssize_t cleared = write(crashFd, crashPicture, strlen(crashPicture));
            (void)cleared;
        }
        const ssize_t ignored = write(crashFd, restore, strlen(restore));
        (void)ignored;
        tcflush(crashFd, TCIFLUSH);
        tcsetattr(crashFd, TCSANOW, &crashSaved);
    }
    crashRestoring.fetch_sub(1);
    AwaitRestore();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Every signal is blocked while it runs (sa_mask), and it stays in place:
// a second fatal signal, in this thread or another, comes here too and
// waits for the restore under way instead of ending the process in the
// middle of it. The default action is made current only afterwards; the
// signal raised again is delivered when the handler returns.
void OnFatal(int signal) {
    RestoreWithoutWaiting(true);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Reads the terminal's answers to the start-up questions until the
// device attributes come (every terminal answers those, in order) or
// AnswerTimeoutNanoseconds pass. flush: writes what output it can,
// returning whether some is still waiting.
std::string AwaitAnswers(int fd, const std::function<bool()>& flush) {
    std::string bytes;
    bool writing = flush();
    const int64_t deadline = pacing::MonotonicNow() + AnswerTimeoutNanoseconds;
    for (;;) {
        const int64_t left = deadline - pacing::MonotonicNow();
        if (left <= 0) break;
        pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        const int ready = poll(&p, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) break;
        writing = flush();
        if (ready <= 0 || !(p.revents & POLLIN)) continue;
        char chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
        if (ReadAnswers(bytes).attributesSeen) break;
    }
    return bytes;
}

// For a terminal without colours, before the show: its answers, asked with
// its input unechoed for the while.
Answers AskBeforeTheShow(int fd) {
    termios saved;
    if (tcgetattr(fd, &saved) != 0) return Answers{};
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &quiet);
    const std::string& queries = Queries(InsideMultiplexer(getenv("TMUX"), getenv("TERM")));
    size_t written = 0;
    const std::string bytes = AwaitAnswers(fd, [&] {
        const ssize_t n = write(fd, queries.data() + written, queries.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        return written < queries.size();
    });
    tcsetattr(fd, TCSANOW, &saved);
    return ReadAnswers(bytes);
}

template <size_t Size>
void CopyInto(char (&buffer)[Size], const std::string& text) {
    const size_t n = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

class TerminalScreen final : public runtime::Screen {
public:
    // answered: the answers to the start-up questions, when asked already
    TerminalScreen(runtime::Mailbox& mailbox, int fd, int wakeRead, int wakeWrite, const Capabilities& capabilities,
                   PictureRequest request, const Answers* answered)
        : Screen(mailbox),
          fd_(fd),
          wakeRead_(wakeRead),
          wakeWrite_(wakeWrite),
          colours_(capabilities.colours),
          request_(request),
          answered_(answered != nullptr),
          answers_(answered ? *answered : Answers{}) {
        clear_ = capabilities.clearScreen.empty() ? "\x1b[H\x1b[2J" : capabilities.clearScreen;
        const std::string& clear = clear_;
        enter_ = capabilities.enterAlternate + capabilities.hideCursor + "\x1b[0m" + clear;
        // without an alternate screen the picture is cleared away
        const std::string restore = "\x1b[?2026l\x1b[0m" +
            (capabilities.enterAlternate.empty() ? clear : std::string()) + capabilities.showCursor +
            capabilities.leaveAlternate;
        restorePlain_ = restore;
        restoreKitty_ = PopKeyboard + restore;
        // the shapes the terminal's font is expected to have
        blocks_.SetSymbols(ChooseSymbols(getenv("TERM"), getenv("QUAVERS_SYMBOLS")));
        CopyInto(crashPlain, restorePlain_);
        CopyInto(crashKitty, restoreKitty_);
        for (int s = 1; s <= SIGRTMAX; ++s) {
            struct sigaction current {};
            if (!Fatal(s) || sigaction(s, nullptr, &current) != 0) continue;
            const bool crash = std::find(std::begin(CrashSignals), std::end(CrashSignals), s) != std::end(CrashSignals);
            if (crash || current.sa_handler == SIG_DFL) fatal_.push_back(s);
        }
    }
    ~TerminalScreen() override {
        Leave();
        close(wakeRead_);
        close(wakeWrite_);
        close(fd_);
    }

    void Wake() override {
        const char byte = 1;
        const ssize_t ignored = write(wakeWrite_, &byte, 1);
        (void)ignored;
    }

    void OnSignal(int signal) override {
        if (signal == SIGWINCH) resized_.store(true);
        if (signal == SIGTSTP) suspend_.store(true);
        if (signal == SIGCONT) {
            // a stop asked for before this continue is over
            suspend_.store(false);
            continues_.fetch_add(1);
            resumed_.store(true);
        }
        Wake();
    }

    void Run() override {
        std::vector<Input> inputs;
        for (;;) {
            const short wanted = static_cast<short>((entered_ ? POLLIN : 0) | (pending_.empty() ? 0 : POLLOUT));
            pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {hungUp_ ? -1 : fd_, wanted, 0}};
            // a frame waiting for the terminal to drain looks again soon;
            // a picture in pixels takes the terminal longer to read, and
            // the next goes as soon as it has (2 ms: up to 500 looks a
            // second, only while a frame waits)
            int timeout = frameWaiting_ ? (picture_ ? 2 : 10) : 250;
            const int64_t deadline = parser_.Deadline();
            if (deadline >= 0) {
                const int64_t wait = (deadline - pacing::MonotonicNow() + 999999) / 1000000;
                timeout = wait < 0 ? 0 : wait < timeout ? static_cast<int>(wait) : timeout;
            }
            const int ready = poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) pacing::SleepUntil(pacing::MonotonicNow() + 10000000);
            if (ready > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                // the terminal is gone: the show ends as with SIGHUP
                hungUp_ = true;
                mailbox().RequestQuit();
            }
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                char drain[64];
                while (read(wakeRead_, drain, sizeof drain) > 0) {
                }
            }
            inputs.clear();
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                char bytes[256];
                const ssize_t n = read(fd_, bytes, sizeof bytes);
                if (n > 0) parser_.Feed(bytes, static_cast<size_t>(n), pacing::MonotonicNow(), inputs);
            }
            parser_.Tick(pacing::MonotonicNow(), inputs);
            // the keys of one read reach the table as one batch
            keys_.clear();
            for (Input input : inputs) Handle(input);
            if (!keys_.empty()) mailbox().DeliverKeys(keys_.data(), keys_.size());
            if (suspend_.exchange(false)) Suspend();
            if (resumed_.exchange(false) && graphics_) Reenter();
            if (resized_.exchange(false) && entered_) Refit();
            Flush();
            Service();
            Draw();
            if (mailbox().ShowDone()) return;
        }
    }

private:
    void Handle(Input input) {
        switch (input) {
        case Input::EscPressed: keys_.push_back(EscScanCode); break;
        case Input::EscReleased: keys_.push_back(EscScanCode | 0x80); break;
        case Input::EscTapped:
            // held until the frame's test has seen it: the test ends the show
            keys_.push_back(EscScanCode);
            break;
        case Input::Interrupt: mailbox().RequestQuit(); break;
        case Input::Suspend: suspend_.store(true); break;
        case Input::KittyKeyboard:
            if (entered_ && !kitty_) {
                kitty_ = true;
                // only while armed: a restore that has begun is not undone
                const char* armed = crashPlain;
                crashRestore.compare_exchange_strong(armed, crashKitty);
                Send(PushKeyboard);
            }
            break;
        }
    }

    void EnterGraphics() override {
        graphics_ = true;
        Enter();
    }
    void LeaveGraphics() override {
        graphics_ = false;
        Leave();
    }

    // Control sequences are queued behind the picture and never dropped.
    void Send(const char* bytes) {
        pending_ += bytes;
        Flush();
    }

    // Writes what the terminal takes now; the rest waits for the next
    // turn of the loop, which never blocks in a write. Once the terminal
    // is being put back nothing more is written.
    void Flush() {
        crashWriters.fetch_add(1);
        const char* armed = crashRestore.load();
        if (armed == nullptr || armed == Ended) {
            crashWriters.fetch_sub(1);
            pending_.clear();
            return;
        }
        size_t done = 0;
        while (done < pending_.size()) {
            const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                // the terminal is gone, or its job was stopped: what was
                // to be written is dropped
                done = pending_.size();
            }
        }
        pending_.erase(0, done);
        crashWriters.fetch_sub(1);
    }

    // Bytes written to the terminal that it has not read yet (0 where the
    // terminal does not say, as a pseudo-terminal does not).
    int Queued() const {
        int queued = 0;
        return ioctl(fd_, TIOCOUTQ, &queued) == 0 ? queued : 0;
    }

    // The newest frame is drawn only once everything before it has gone
    // out: a terminal that reads slower than the show draws misses frames
    // instead of queueing them.
    void Draw() {
        if (!frameWaiting_ || !entered_ || !pending_.empty() || Queued() > 0) return;
        frameWaiting_ = false;
        if (picture_)
            picture_->Render(shown().frame, shown().palette, pending_);
        else
            blocks_.Render(shown().frame, shown().palette, colours_, pending_);
        Flush();
    }

    bool Foreground() const { return tcgetpgrp(fd_) == getpgrp(); }

    void Enter() {
        if (entered_) return;
        if (!Foreground()) {
            // continued in the background: the terminal belongs to the
            // shell; stop as a job that wants its terminal does, and take
            // it when continued in the foreground
            kill(getpid(), SIGTTOU);
            return;
        }
        if (crashRestore.load() == Ended || tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        crashFd = fd_;
        crashSaved = saved_;
        const char* free = nullptr;
        if (!crashRestore.compare_exchange_strong(free, crashPlain)) return;  // the process is ending
        // signal characters flush nothing: the restoring bytes already
        // written are never thrown away by a ^C or ^\ typed after them
        raw.c_lflag |= NOFLSH;
        struct sigaction action {};
        action.sa_handler = OnFatal;
        sigfillset(&action.sa_mask);
        previous_.resize(fatal_.size());
        for (size_t i = 0; i < fatal_.size(); ++i) sigaction(fatal_[i], &action, &previous_[i]);
        // typed input before the show is dropped; output is not waited for
        tcflush(fd_, TCIFLUSH);
        tcsetattr(fd_, TCSANOW, &raw);
        entered_ = true;
        kitty_ = false;
        pending_.clear();
        Send(enter_.c_str());
        if (!asked_) {
            asked_ = true;
            Ask();
        } else {
            Send(QuerySequence);
        }
        Refit();
    }

    // The first time in: asks the terminal what it can draw (or only
    // whether it has the kitty keyboard protocol, when the symbols are
    // asked for) and chooses. The answers are awaited here for at most
    // AnswerTimeoutNanoseconds; whatever else came meanwhile (typed keys)
    // goes to the key reader as if it came now.
    void Ask() {
        // the Linux console draws no pictures and would show the kitty
        // question's text
        const char* term = getenv("TERM");
        if (request_ == PictureRequest::Auto && term && strncmp(term, "linux", 5) == 0)
            request_ = PictureRequest::Blocks;
        if (request_ == PictureRequest::Blocks) {
            Send(QuerySequence);
            return;
        }
        std::string bytes;
        if (answered_) {
            Send(QuerySequence);
        } else {
            Send(Queries(InsideMultiplexer(getenv("TMUX"), term)).c_str());
            bytes = AwaitAnswers(fd_, [this] {
                Flush();
                return !pending_.empty();
            });
            answers_ = ReadAnswers(bytes);
        }
        kind_ = ChoosePicture(request_, answers_, getenv("TERM_PROGRAM"));
        picture_ = MakePixelPicture(kind_);
        if (picture_ && kind_ == PictureKind::Sixel && SixelDrawnWhole(term, getenv("MLTERM")))
            picture_->DrawEveryFrameWhole();
        if (picture_) {
            CopyInto(crashPicture, picture_->Clear() + clear_);
            crashPictureSet.store(true);
        }
        std::vector<Input> inputs;
        parser_.Feed(bytes.data(), bytes.size(), pacing::MonotonicNow(), inputs);
        for (Input input : inputs) Handle(input);
        if (!keys_.empty()) mailbox().DeliverKeys(keys_.data(), keys_.size());
        keys_.clear();
    }

    void Leave() {
        if (!entered_) return;
        entered_ = false;
        frameWaiting_ = false;
        if (!Foreground()) {
            // stopped and continued in the background: the shell has the
            // terminal and its own settings in force
            const char* armed = crashRestore.load();
            while (armed != Ended && !crashRestore.compare_exchange_weak(armed, nullptr)) {
            }
            AwaitRestore();
        } else {
            // the picture still queued is discarded, and a sequence cut
            // short is cancelled, before the terminal is put back (the
            // picture in pixels taken away first); a fatal signal's
            // handler that has begun a restore finishes it first. Nothing
            // typed during the show is left to be read after it.
            RestoreWithoutWaiting(false);
        }
        pending_.clear();
        kitty_ = false;
        // the handlers go only once the terminal is back: a fatal signal
        // meanwhile still restores it first
        for (size_t i = 0; i < fatal_.size(); ++i) sigaction(fatal_[i], &previous_[i], nullptr);
    }

    void Suspend() {
        const uint64_t continues = continues_.load();
        const bool wasEntered = entered_;
        Leave();
        // a continue that came while the terminal was put back cancels
        // the stop (the signal thread may not have seen it yet: it is
        // then still pending)
        sigset_t pending;
        const bool continuePending = sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
        if (continues == continues_.load() && !continuePending) kill(getpid(), SIGSTOP);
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
        if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
            size.ws_col = 80;
            size.ws_row = 24;
        }
        int cellWidth = size.ws_xpixel ? size.ws_xpixel / size.ws_col : 0;
        int cellHeight = size.ws_ypixel ? size.ws_ypixel / size.ws_row : 0;
        if (cellWidth == 0 || cellHeight == 0) {
            // the terminal's own answer at start-up; its cells keep their
            // size when the window changes
            if (pixelCellWidth_ == 0 && answers_.windowWidth > 0 && answers_.windowHeight > 0 && size.ws_col > 0) {
                pixelCellWidth_ = answers_.windowWidth / size.ws_col;
                pixelCellHeight_ = answers_.windowHeight / size.ws_row;
            }
            cellWidth = pixelCellWidth_;
            cellHeight = pixelCellHeight_;
        }
        blocks_.Resize(FitCells(size.ws_col, size.ws_row, cellWidth, cellHeight));
        if (picture_) {
            // a picture in pixels needs the cells' size: without it, the
            // symbols after all
            if (cellWidth == 0 || cellHeight == 0) {
                picture_.reset();
                crashPictureSet.store(false);
            } else {
                pending_ += picture_->Clear() + clear_;
                picture_->Resize(TextArea{size.ws_col, size.ws_row, cellWidth, cellHeight});
            }
        }
        if (hasFrame()) Show();
    }

    void Show() override {
        frameWaiting_ = true;
        Draw();
    }

    int fd_;
    int wakeRead_, wakeWrite_;
    host::ColourDepth colours_;
    PictureRequest request_;
    PictureKind kind_ = PictureKind::Blocks;
    bool answered_;  // the answers came before the show
    Answers answers_;
    bool asked_ = false;                     // the terminal was asked what it draws
    std::unique_ptr<PixelPicture> picture_;  // null: the half blocks
    int pixelCellWidth_ = 0, pixelCellHeight_ = 0;
    std::string clear_;
    std::string enter_, restorePlain_, restoreKitty_;
    std::vector<int> fatal_;                  // the signals whose handler restores the terminal
    std::vector<struct sigaction> previous_;  // their actions before
    termios saved_{};
    bool entered_ = false;
    bool kitty_ = false;
    bool hungUp_ = false;
    bool graphics_ = false;      // the graphics mode is applied
    bool frameWaiting_ = false;  // shown() is newer than the picture drawn
    InputParser parser_;
    std::vector<uint8_t> keys_;
    SymbolPicture blocks_;
    std::string pending_;  // written to the terminal next, in order
    std::atomic<bool> resized_{false}, suspend_{false}, resumed_{false};
    std::atomic<uint64_t> continues_{0};
};

}  // namespace

void RestoreTerminalNow() { RestoreWithoutWaiting(true); }

std::unique_ptr<runtime::Screen> OpenTerminalScreen(runtime::Mailbox& mailbox, std::string& refusal,
                                                    PictureRequest picture, bool display) {
    // non-blocking: the screen's loop never waits on the terminal
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    termios probe;
    if (tcgetattr(fd, &probe) != 0) {
        close(fd);
        return nullptr;
    }
    const char* term = getenv("TERM");
    const Capabilities capabilities = ReadCapabilities(term, getenv("COLORTERM"));
    refusal = Refusal(capabilities, term, display);
    // without colours, pixels still: a protocol asked for, or one that the
    // terminal answers it has
    Answers answers;
    const Answers* answered = nullptr;
    if (!refusal.empty() && PixelsOnly(capabilities) && picture != PictureRequest::Blocks) {
        if (picture == PictureRequest::Auto) {
            answers = AskBeforeTheShow(fd);
            answered = &answers;
        }
        if (ChoosePicture(picture, answers, getenv("TERM_PROGRAM")) != PictureKind::Blocks) refusal.clear();
    }
    if (!refusal.empty()) {
        close(fd);
        return nullptr;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalScreen>(mailbox, fd, wake[0], wake[1], capabilities, picture, answered);
}

}  // namespace terminal
