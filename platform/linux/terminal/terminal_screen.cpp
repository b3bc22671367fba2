#include "platform/linux/terminal/terminal_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/parts/pacing.h"
#include "platform/parts/palette.h"
#include "platform/keyboard_ticks.h"
#include "platform/linux/terminal/capabilities.h"
#include "platform/linux/terminal/link_pace.h"
#include "platform/linux/terminal/picture_choice.h"
#include "platform/linux/terminal/pixel_picture.h"
#include "platform/parts/symbols.h"
#include "platform/linux/terminal/terminal_input.h"
#include "platform/linux/terminal/terminal_questions.h"
#include "platform/linux/terminal/terminal_restore.h"

namespace terminal {

namespace {

// the kitty keyboard protocol's query, then the primary device attributes
// that every terminal answers, so an answer to the first means support
constexpr char QuerySequence[] = "\x1b[?u\x1b[c";
// disambiguate, report event types, report all keys as escape codes
constexpr char PushKeyboard[] = "\x1b[>11u";
constexpr char PopKeyboard[] = "\x1b[<u";

// What the screen leaves for a caller at the end is waited for this long.
constexpr int64_t CallerDrainNanoseconds = 2000000000;
// A BBS terminal's cells when it does not say: 8 x 16 pixels (CTerm's
// sixel needs their size).
constexpr int BbsCellWidth = 8, BbsCellHeight = 16;

class TerminalScreen final : public runtime::Screen {
public:
    // The program's own terminal.
    // answered: the answers to the start-up questions, when asked already
    TerminalScreen(runtime::Mailbox& mailbox, std::shared_ptr<Link> link, int wakeRead, int wakeWrite,
                   const Capabilities& capabilities, PictureRequest request, const Answers* answered)
        : Screen(mailbox),
          link_(std::move(link)),
          wakeRead_(wakeRead),
          wakeWrite_(wakeWrite),
          request_(request),
          answered_(answered != nullptr),
          answers_(answered ? *answered : Answers{}) {
        UseCapabilities(capabilities);
        // the shapes the terminal's font is expected to have
        blocks_.SetSymbols(ChooseSymbols(getenv("TERM"), getenv("QUAVERS_SYMBOLS")));
    }
    // A caller's terminal: what it is becomes known once asked.
    TerminalScreen(runtime::Mailbox& mailbox, std::shared_ptr<CallerLink> link, int wakeRead, int wakeWrite,
                   CallerStart start)
        : Screen(mailbox),
          link_(link),
          caller_(std::move(link)),
          start_(std::move(start)),
          wakeRead_(wakeRead),
          wakeWrite_(wakeWrite) {}
    ~TerminalScreen() override {
        Leave();
        close(wakeRead_);
        close(wakeWrite_);
    }

    void Wake() override {
        const char byte = 1;
        const ssize_t ignored = write(wakeWrite_, &byte, 1);
        (void)ignored;
    }

    void OnSignal(int signal) override {
        if (caller_) return;  // the program's own signals are not the caller's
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
        std::string typed;
        for (;;) {
            const bool writing = !link_->empty();
            pollfd fds[3] = {{wakeRead_, POLLIN, 0},
                             {hungUp_ || !entered_ ? -1 : link_->in(), POLLIN, 0},
                             {hungUp_ || !writing ? -1 : link_->out(), POLLOUT, 0}};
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
            const int ready = poll(fds, 3, timeout);
            if (ready < 0 && errno != EINTR) pacing::SleepUntil(pacing::MonotonicNow() + 10000000);
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                char drain[64];
                while (read(wakeRead_, drain, sizeof drain) > 0) {
                }
            }
            inputs.clear();
            typed.clear();
            if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
                // a caller who hung up ends the process in Read
                const bool hangUp = !caller_ && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL));
                if (!link_->Read(typed) || hangUp) {
                    // the terminal is gone: the show ends as with SIGHUP
                    hungUp_ = true;
                    mailbox().RequestQuit();
                }
            }
            if (!typed.empty()) parser_.Feed(typed.data(), typed.size(), pacing::MonotonicNow(), inputs);
            parser_.Tick(pacing::MonotonicNow(), inputs);
            // the keys of one read reach the table as one batch
            keys_.clear();
            for (Input input : inputs) Handle(input);
            if (!keys_.empty()) mailbox().DeliverKeys(keys_.data(), keys_.size());
            if (suspend_.exchange(false)) Suspend();
            if (resumed_.exchange(false) && graphics_) Reenter();
            if (caller_ && caller_->sizeReports() != sizeReports_) resized_.store(true);
            if (resized_.exchange(false) && entered_) Refit();
            link_->Flush();
            if (caller_) LetGoWhenIdle();
            Service();
            Draw();
            if (mailbox().ShowDone()) return;
        }
    }

private:
    void UseCapabilities(const Capabilities& capabilities) {
        colours_ = capabilities.colours;
        clear_ = capabilities.clearScreen.empty() ? "\x1b[H\x1b[2J" : capabilities.clearScreen;
        enter_ = capabilities.enterAlternate + capabilities.hideCursor + "\x1b[0m" + clear_;
        // without an alternate screen the picture is cleared away
        const std::string restore = "\x1b[?2026l\x1b[0m" +
            (capabilities.enterAlternate.empty() ? clear_ : std::string()) + capabilities.showCursor +
            capabilities.leaveAlternate;
        restorePlain_ = restore;
        restoreKitty_ = PopKeyboard + restore;
        if (!caller_) KeepRestore(restorePlain_, restoreKitty_);
    }

    // A BBS terminal: no alternate screen, no synchronized output, the
    // cursor hidden only where the terminal is known to take the request.
    void UseBbs(bool cterm) {
        bbs_ = true;
        colours_ = parts::ColourDepth::AnsiBbs;
        blocks_.SetSymbols(SymbolSet::Cp437);
        clear_ = "\x1b[2J\x1b[H";
        enter_ = std::string(cterm ? "\x1b[?25l" : "") + "\x1b[0m" + clear_;
        restorePlain_ = restoreKitty_ = "\x1b[0m" + clear_ + (cterm ? "\x1b[?25h" : "");
    }

    void Handle(Input input) {
        switch (input) {
        case Input::EscPressed: keys_.push_back(EscScanCode); break;
        case Input::EscReleased: keys_.push_back(EscScanCode | 0x80); break;
        case Input::EscTapped:
            // held until the frame's test has seen it: the test ends the show
            keys_.push_back(EscScanCode);
            break;
        case Input::Interrupt: mailbox().RequestQuit(); break;
        case Input::Suspend:
            // a caller's Ctrl+Z stops nothing here
            if (!caller_) suspend_.store(true);
            break;
        case Input::KittyKeyboard:
            if (entered_ && !kitty_ && !bbs_) {
                kitty_ = true;
                // only while armed: a restore that has begun is not undone
                if (!caller_) KittyPushed();
                link_->Send(PushKeyboard);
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

    // The newest frame is drawn only once everything before it has gone
    // out: a terminal that reads slower than the show draws misses frames
    // instead of queueing them.
    void Draw() {
        if (!entered_ || !link_->empty() || link_->Queued() > 0) return;
        if (sentAt_ >= 0) {
            // the last frame has left: the caller's link says what it carries
            if (pace_.Drained(sentBytes_, pacing::MonotonicNow() - sentAt_)) {
                blocks_.SetSymbols(pace_.cheap() ? SymbolSet::BbsBlocks : richSymbols_);
            }
            sentAt_ = -1;
        }
        if (!frameWaiting_) return;
        frameWaiting_ = false;
        frame_.clear();
        if (picture_)
            picture_->Render(shown().frame, shown().palette, frame_);
        else
            blocks_.Render(shown().frame, shown().palette, colours_, frame_);
        if (frame_.empty()) return;
        link_->Send(frame_);
        if (paced_) {
            sentAt_ = pacing::MonotonicNow();
            sentBytes_ = frame_.size();
        }
    }

    // A caller who neither reads nor types for the limit is let go.
    void LetGoWhenIdle() {
        link_->Queued();  // notes what the caller read meanwhile
        if (pacing::MonotonicNow() - link_->lastActivity() > start_.idleNanoseconds) caller_->LetGo();
    }

    bool Foreground() const { return tcgetpgrp(link_->out()) == getpgrp(); }

    void Enter() {
        if (entered_) return;
        if (caller_) {
            EnterCaller();
            return;
        }
        const int fd = link_->out();
        if (!Foreground()) {
            // continued in the background: the terminal belongs to the
            // shell; stop as a job that wants its terminal does, and take
            // it when continued in the foreground
            kill(getpid(), SIGTTOU);
            return;
        }
        if (tcgetattr(fd, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        // signal characters flush nothing: the restoring bytes already
        // written are never thrown away by a ^C or ^\ typed after them
        raw.c_lflag |= NOFLSH;
        if (!fatal_.Arm(fd, saved_)) return;  // the process is ending
        // typed input before the show is dropped; output is not waited for
        tcflush(fd, TCIFLUSH);
        tcsetattr(fd, TCSANOW, &raw);
        entered_ = true;
        kitty_ = false;
        link_->Discard();
        link_->Send(enter_);
        if (!asked_) {
            asked_ = true;
            Ask();
        } else {
            link_->Send(QuerySequence);
        }
        Refit();
    }

    // The first time in: asks the terminal what it can draw (or only
    // whether it has the kitty keyboard protocol, when the symbols are
    // asked for) and chooses. Whatever else came meanwhile (typed keys)
    // goes to the key reader as if it came now.
    void Ask() {
        // the Linux console draws no pictures and would show the kitty
        // question's text
        const char* term = getenv("TERM");
        if (request_ == PictureRequest::Auto && term && strncmp(term, "linux", 5) == 0)
            request_ = PictureRequest::Blocks;
        if (request_ == PictureRequest::Blocks) {
            link_->Send(QuerySequence);
            return;
        }
        std::string typed;
        if (answered_)
            link_->Send(QuerySequence);
        else
            answers_ =
                AskAndWait(*link_, Queries(InsideMultiplexer(getenv("TMUX"), term)), AnswerTimeoutNanoseconds, typed);
        ChoosePixels(ChoosePicture(request_, answers_, getenv("TERM_PROGRAM")));
        if (picture_ && kind_ == PictureKind::Sixel && SixelDrawnWhole(term, getenv("MLTERM")))
            picture_->DrawEveryFrameWhole();
        FeedTyped(typed);
    }

    void ChoosePixels(PictureKind kind) {
        kind_ = kind;
        picture_ = MakePixelPicture(kind_);
        if (!caller_) KeepPictureClear(picture_ ? picture_->Clear() + clear_ : std::string());
    }

    void FeedTyped(const std::string& typed) {
        std::vector<Input> inputs;
        parser_.Feed(typed.data(), typed.size(), pacing::MonotonicNow(), inputs);
        for (Input input : inputs) Handle(input);
        if (!keys_.empty()) mailbox().DeliverKeys(keys_.data(), keys_.size());
        keys_.clear();
    }

    // A caller: the telnet negotiation, then the questions its terminal
    // takes, then the picture (once; later entries only clear the screen).
    void EnterCaller() {
        entered_ = true;
        kitty_ = false;
        if (!asked_) {
            asked_ = true;
            std::string typed;
            const CallerPicture picture = AskCaller(*caller_, start_.ansiOnly, typed);
            answers_ = picture.answers;
            if (picture.bbs) {
                UseBbs(picture.cterm);
                bbsCells_ = picture.kind != PictureKind::Blocks;
            } else {
                UseCapabilities(ReadCapabilities(picture.term.c_str(), nullptr));
                richSymbols_ = ChooseSymbols(picture.term.c_str(), nullptr);
                blocks_.SetSymbols(richSymbols_);
            }
            ChoosePixels(picture.kind);
            // a caller's picture in cells follows its link's pace, down to
            // the BBS picture's blocks in 16 colours where the terminal has them
            paced_ = !bbs_ && !picture_ &&
                (colours_ == parts::ColourDepth::Ansi16 || colours_ == parts::ColourDepth::Xterm256 ||
                 colours_ == parts::ColourDepth::Truecolor);
            FeedTyped(typed);
            if (start_.textColours) start_.textColours(colours_);
        }
        link_->Send(enter_);
        Refit();
    }

    void Leave() {
        if (!entered_) return;
        entered_ = false;
        frameWaiting_ = false;
        sentAt_ = -1;
        if (caller_) {
            // the caller's terminal as it was: what the picture left is
            // cleared before the farewell comes
            std::string restore = picture_ ? picture_->Clear() + clear_ : std::string();
            restore += kitty_ ? restoreKitty_ : restorePlain_;
            kitty_ = false;
            link_->Send(restore);
            link_->Drain(pacing::MonotonicNow() + CallerDrainNanoseconds);
            return;
        }
        if (!Foreground()) {
            // stopped and continued in the background: the shell has the
            // terminal and its own settings in force
            ForgetRestore();
        } else {
            // the picture still queued is discarded, and a sequence cut
            // short is cancelled, before the terminal is put back (the
            // picture in pixels taken away first); a fatal signal's
            // handler that has begun a restore finishes it first. Nothing
            // typed during the show is left to be read after it.
            RestoreWithoutWaiting(false);
        }
        link_->Discard();
        kitty_ = false;
        // the handlers go only once the terminal is back: a fatal signal
        // meanwhile still restores it first
        fatal_.Disarm();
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
        // continued: the signal thread notes the continue a moment later,
        // and the terminal is taken again here, once; without the wait the
        // loop would see the note afterwards and put the terminal back
        // and take it again, dropping what was typed meanwhile (a tenth
        // of a second at most)
        for (int waited = 0; waited < 100 && !resumed_.load(); ++waited)
            pacing::SleepUntil(pacing::MonotonicNow() + 1000000);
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
        int columns = 0, rows = 0, pixelWidth = 0, pixelHeight = 0;
        if (!link_->Size(columns, rows, pixelWidth, pixelHeight)) {
            columns = 80;
            rows = caller_ ? 25 : 24;
            pixelWidth = pixelHeight = 0;
        }
        if (caller_) sizeReports_ = caller_->sizeReports();
        int cellWidth = pixelWidth ? pixelWidth / columns : 0;
        int cellHeight = pixelHeight ? pixelHeight / rows : 0;
        if (bbsCells_) {
            cellWidth = BbsCellWidth;
            cellHeight = BbsCellHeight;
        }
        if (cellWidth == 0 || cellHeight == 0) {
            // the terminal's own answer at start-up; its cells keep their
            // size when the window changes
            if (pixelCellWidth_ == 0 && answers_.windowWidth > 0 && answers_.windowHeight > 0) {
                pixelCellWidth_ = answers_.windowWidth / columns;
                pixelCellHeight_ = answers_.windowHeight / rows;
            }
            cellWidth = pixelCellWidth_;
            cellHeight = pixelCellHeight_;
        }
        // a BBS terminal scrolls when its last column is written
        blocks_.Resize(FitCells(bbs_ ? columns - 1 : columns, rows, bbs_ ? 0 : cellWidth, bbs_ ? 0 : cellHeight));
        std::string redraw;
        if (picture_) {
            // a picture in pixels needs the cells' size: without it, the
            // symbols after all
            if (cellWidth == 0 || cellHeight == 0) {
                picture_.reset();
                if (!caller_) KeepPictureClear(std::string());
            } else {
                redraw = picture_->Clear() + clear_;
                picture_->Resize(TextArea{columns, rows, cellWidth, cellHeight});
            }
        }
        if (!redraw.empty()) link_->Send(redraw);
        if (hasFrame()) DrawFrame();
    }

    void DrawFrame() override {
        frameWaiting_ = true;
        Draw();
    }

    std::shared_ptr<Link> link_;
    std::shared_ptr<CallerLink> caller_;  // null: the program's own terminal
    CallerStart start_;
    int wakeRead_, wakeWrite_;
    parts::ColourDepth colours_ = parts::ColourDepth::None;
    // a caller's picture in cells: its richest form, and how its link keeps
    // up (the time and size of the frame in flight; sentAt_ -1: none)
    bool paced_ = false;
    SymbolSet richSymbols_ = SymbolSet::Quadrants;
    LinkPace pace_;
    int64_t sentAt_ = -1;
    size_t sentBytes_ = 0;
    PictureRequest request_ = PictureRequest::Auto;
    PictureKind kind_ = PictureKind::Blocks;
    bool answered_ = false;  // the answers came before the show
    Answers answers_;
    bool asked_ = false;                     // the terminal was asked what it draws
    std::unique_ptr<PixelPicture> picture_;  // null: the symbols
    bool bbs_ = false;                       // a BBS terminal's picture
    bool bbsCells_ = false;                  // its cells' size taken as CTerm's
    int pixelCellWidth_ = 0, pixelCellHeight_ = 0;
    uint32_t sizeReports_ = 0;  // the caller's size reports seen
    std::string clear_;
    std::string enter_, restorePlain_, restoreKitty_;
    FatalSignals fatal_;
    termios saved_{};
    bool entered_ = false;
    bool kitty_ = false;
    bool hungUp_ = false;
    bool graphics_ = false;      // the graphics mode is applied
    bool frameWaiting_ = false;  // shown() is newer than the picture drawn
    InputParser parser_;
    std::vector<uint8_t> keys_;
    SymbolPicture blocks_;
    std::string frame_;  // the bytes of the frame being drawn
    std::atomic<bool> resized_{false}, suspend_{false}, resumed_{false};
    std::atomic<uint64_t> continues_{0};
};

bool WakePipe(int (&wake)[2]) { return pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0; }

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
    int wake[2];
    if (!refusal.empty() || !WakePipe(wake)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalScreen>(mailbox, std::make_shared<LocalLink>(fd), wake[0], wake[1], capabilities,
                                            picture, answered);
}

std::unique_ptr<runtime::Screen> OpenCallerScreen(runtime::Mailbox& mailbox, std::shared_ptr<CallerLink> link,
                                                  CallerStart start) {
    int wake[2];
    if (!WakePipe(wake)) return nullptr;
    return std::make_unique<TerminalScreen>(mailbox, std::move(link), wake[0], wake[1], std::move(start));
}

}  // namespace terminal
