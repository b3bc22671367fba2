#include "platform/linux/terminal/terminal_restore.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace terminal {

namespace {

// What a fatal signal's handler needs, set before the terminal changes:
// the terminal, its settings and the bytes that put it back (with and
// without the keyboard protocol).
int crashFd = -1;
termios crashSaved;
char crashPlain[256], crashKitty[256];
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

void OnFatal(int signal) {
    RestoreWithoutWaiting();
    // SA_RESETHAND made the default action current: it follows when the
    // handler returns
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
    CopyInto(crashPlain, "\x18" + plain);
    CopyInto(crashKitty, "\x18" + kitty);
}

void KeepPictureClear(const std::string& clear) {
    crashPictureSet.store(false);
    if (clear.empty()) return;
    CopyInto(crashPicture, clear);
    crashPictureSet.store(true);
}

void RestoreWithoutWaiting() {
    const char* restore = crashRestore.exchange(nullptr);
    if (!restore) return;
    tcflush(crashFd, TCOFLUSH);
    if (crashPictureSet.load()) {
        const ssize_t cleared = write(crashFd, crashPicture, strlen(crashPicture));
        (void)cleared;
    }
    const ssize_t ignored = write(crashFd, restore, strlen(restore));
    (void)ignored;
    tcflush(crashFd, TCIFLUSH);
    tcsetattr(crashFd, TCSANOW, &crashSaved);
}

void ForgetRestore() { crashRestore.store(nullptr); }

FatalSignals::FatalSignals() {
    for (int s = 1; s <= SIGRTMAX; ++s) {
        struct sigaction current {};
        if (!Fatal(s) || sigaction(s, nullptr, &current) != 0) continue;
        const bool crash = std::find(std::begin(CrashSignals), std::end(CrashSignals), s) != std::end(CrashSignals);
        if (crash || current.sa_handler == SIG_DFL) fatal_.push_back(s);
    }
}

void FatalSignals::Arm(int fd, const termios& saved, bool kitty) {
    crashFd = fd;
    crashSaved = saved;
    crashRestore.store(kitty ? crashKitty : crashPlain);
    if (armed_) return;
    armed_ = true;
    struct sigaction action {};
    action.sa_handler = OnFatal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    previous_.resize(fatal_.size());
    for (size_t i = 0; i < fatal_.size(); ++i) sigaction(fatal_[i], &action, &previous_[i]);
}

void FatalSignals::Disarm() {
    if (!armed_) return;
    armed_ = false;
    for (size_t i = 0; i < fatal_.size(); ++i) sigaction(fatal_[i], &previous_[i], nullptr);
}

void ChooseRestore(bool kitty) { crashRestore.store(kitty ? crashKitty : crashPlain); }

}  // namespace terminal
