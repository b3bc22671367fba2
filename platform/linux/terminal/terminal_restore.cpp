#include "platform/linux/terminal/terminal_restore.h"

#include <pthread.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace terminal {

namespace {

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

// The restores under way (at most one writes; the others wait for it),
// and the screen's writes under way (a restore waits for them, so that no
// frame lands after its bytes).
std::atomic<int> crashRestoring{0};
std::atomic<int> crashWriters{0};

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

// Waits, a millisecond at a time and at most a second, until no restore
// is under way. Async-signal-safe.
void AwaitRestore() {
    for (int waited = 0; waited < 1000 && crashRestoring.load() > 0; ++waited) {
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
}

// Reads away what the terminal is still typing, while the show's settings
// are in force: there a signal character flushes nothing, but once the
// terminal's own settings are back each ^C, ^Z or ^\ makes the kernel
// throw away the output the terminal has not read yet, the restoring
// bytes among them. A burst the terminal is sending is let finish first:
// until nothing has come for QuietMilliseconds, at most
// DrainMilliseconds (a terminal that never stops typing is not waited
// for longer). Async-signal-safe.
constexpr int QuietMilliseconds = 30;
constexpr int DrainMilliseconds = 300;
void DrainTyped(int fd) {
    int quiet = 0;
    for (int waited = 0; waited < DrainMilliseconds && quiet < QuietMilliseconds; ++waited) {
        tcflush(fd, TCIFLUSH);
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
        int pending = 0;
        if (ioctl(fd, FIONREAD, &pending) != 0) return;
        quiet = pending == 0 ? quiet + 1 : 0;
    }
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

template <size_t Size>
void CopyInto(char (&buffer)[Size], const std::string& text) {
    const size_t n = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

void KeepRestore(const std::string& plain, const std::string& kitty) {
    CopyInto(crashPlain, plain);
    CopyInto(crashKitty, kitty);
}

void KeepPictureClear(const std::string& clear) {
    crashPictureSet.store(false);
    if (clear.empty()) return;
    CopyInto(crashPicture, clear);
    crashPictureSet.store(true);
}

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
        DrainTyped(crashFd);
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

void ForgetRestore() {
    const char* armed = crashRestore.load();
    while (armed != Ended && !crashRestore.compare_exchange_weak(armed, nullptr)) {
    }
    AwaitRestore();
}

void KittyPushed() {
    const char* armed = crashPlain;
    crashRestore.compare_exchange_strong(armed, crashKitty);
}

bool BeginWrite() {
    crashWriters.fetch_add(1);
    const char* armed = crashRestore.load();
    if (armed == nullptr || armed == Ended) {
        crashWriters.fetch_sub(1);
        return false;
    }
    return true;
}

void EndWrite() { crashWriters.fetch_sub(1); }

FatalSignals::FatalSignals() {
    for (int s = 1; s <= SIGRTMAX; ++s) {
        struct sigaction current {};
        if (!Fatal(s) || sigaction(s, nullptr, &current) != 0) continue;
        const bool crash = std::find(std::begin(CrashSignals), std::end(CrashSignals), s) != std::end(CrashSignals);
        if (crash || current.sa_handler == SIG_DFL) fatal_.push_back(s);
    }
}

bool FatalSignals::Arm(int fd, const termios& saved) {
    if (crashRestore.load() == Ended) return false;
    crashFd = fd;
    crashSaved = saved;
    const char* free = nullptr;
    if (!crashRestore.compare_exchange_strong(free, crashPlain)) return false;  // the process is ending
    if (armed_) return true;
    armed_ = true;
    struct sigaction action {};
    action.sa_handler = OnFatal;
    sigfillset(&action.sa_mask);
    previous_.resize(fatal_.size());
    for (size_t i = 0; i < fatal_.size(); ++i) sigaction(fatal_[i], &action, &previous_[i]);
    return true;
}

void FatalSignals::Disarm() {
    if (!armed_) return;
    armed_ = false;
    for (size_t i = 0; i < fatal_.size(); ++i) sigaction(fatal_[i], &previous_[i], nullptr);
}

}  // namespace terminal
