// A program on a pseudo-terminal of its own, for tests: started as the
// session leader with the terminal as its controlling terminal and its
// standard input, output and error; everything it writes to the terminal
// is collected; bytes can be typed; the terminal's settings can be read
// before and after. The terminal can be read at a limited rate, as over a
// slow link, or not at all. Every wait is bounded; a child still running
// at the end is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace pty {

// The settings as stty -g shows them: every flag and control character.
inline std::string Settings(const termios& t) {
    std::string s = std::to_string(t.c_iflag) + ":" + std::to_string(t.c_oflag) + ":" + std::to_string(t.c_cflag) +
        ":" + std::to_string(t.c_lflag);
    for (cc_t c : t.c_cc) s += ":" + std::to_string(c);
    return s;
}

class Session {
public:
    ~Session() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Starts argv on a columns x rows terminal with the environment
    // changed (unset first, then set).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& unset,
               const std::vector<std::string>& set, int columns = 100, int rows = 40) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
        termios settings{};
        tcgetattr(slave_, &settings);
        before_ = Settings(settings);
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            if (slave_ > 2) close(slave_);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            for (const std::string& name : unset) unsetenv(name.c_str());
            for (const std::string& pair : set) putenv(strdup(pair.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        // the test keeps its end of the slave open, so the terminal lives
        // on after the program for its settings to be read
        return true;
    }

    // From now on the terminal reads the program's output at most
    // bytesPerSecond (0: not at all; negative: as fast as it comes).
    void SetReadRate(double bytesPerSecond) {
        rate_ = bytesPerSecond;
        budget_ = 0;
        budgetTime_ = quavers_test::Now();
    }

    // Collects what the program writes for up to seconds, or until
    // done(output) holds; true then.
    template <typename Done>
    bool ReadUntil(Done done, double seconds) {
        const double end = quavers_test::Now() + seconds;
        for (;;) {
            if (done(output_)) return true;
            const double left = end - quavers_test::Now();
            if (left <= 0) return false;
            if (rate_ >= 0) {
                // a slow link: a few bytes every few milliseconds
                quavers_test::Pause(left < 0.005 ? left : 0.005);
                ReadSome();
                continue;
            }
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) > 0 && (fd.revents & POLLIN)) ReadSome();
        }
    }
    bool WaitForText(const std::string& text, double seconds) {
        return ReadUntil([&](const std::string& out) { return out.find(text) != std::string::npos; }, seconds);
    }

    // Types bytes, reading the program's output meanwhile (a program that
    // draws and reads on one thread would otherwise wait on a full
    // terminal).
    void Type(const std::string& bytes) {
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        size_t done = 0;
        const double end = quavers_test::Now() + 30;
        while (done < bytes.size() && quavers_test::Now() < end) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            const ssize_t r = ReadSome();
            if (n <= 0 && r <= 0) {
                pollfd fd{master_, POLLIN | POLLOUT, 0};
                poll(&fd, 1, 10);
            }
        }
        fcntl(master_, F_SETFL, flags);
    }

    // The terminal becomes columns x rows cells, width x height pixels
    // (0: not said); the program gets SIGWINCH.
    void Resize(int columns, int rows, int width = 0, int height = 0) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_xpixel = static_cast<unsigned short>(width);
        size.ws_ypixel = static_cast<unsigned short>(height);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    bool Running() const { return !exited_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

    void Signal(int signal) { kill(pid_, signal); }

    // The exit code (128 + n when killed by signal n), collecting the
    // output meanwhile (once it has ended, all of it, at any rate); -1 when
    // still running after seconds (then killed, unless killLate is false).
    int Wait(double seconds, bool killLate = true) {
        const double end = quavers_test::Now() + seconds;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                endedAt_ = quavers_test::Now();
                SetReadRate(-1);
                ReadUntil([](const std::string&) { return false; }, 0.2);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (quavers_test::Now() > end) {
                if (!killLate) return -1;
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                exited_ = true;
                return -1;
            }
            ReadUntil([](const std::string&) { return false; }, 0.02);
        }
    }

    const std::string& output() const { return output_; }
    const std::string& settingsBefore() const { return before_; }
    std::string settingsNow() const {
        termios settings{};
        tcgetattr(slave_, &settings);
        return Settings(settings);
    }
    pid_t pid() const { return pid_; }
    // When Wait saw the program end (quavers_test::Now()'s clock).
    double endedAt() const { return endedAt_; }

private:
    // Reads what has come and the rate allows, without waiting.
    ssize_t ReadSome() {
        size_t allowed = 65536;
        if (rate_ >= 0) {
            const double now = quavers_test::Now();
            budget_ += (now - budgetTime_) * rate_;
            budgetTime_ = now;
            const double burst = rate_ * 0.05 > 1 ? rate_ * 0.05 : 1;  // what 50 ms bring
            if (budget_ > burst) budget_ = burst;
            if (budget_ < 1) return 0;
            allowed = static_cast<size_t>(budget_) < allowed ? static_cast<size_t>(budget_) : allowed;
        }
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) return 0;
        char bytes[65536];
        const ssize_t n = read(master_, bytes, allowed);
        if (n > 0) {
            output_.append(bytes, static_cast<size_t>(n));
            if (rate_ >= 0) budget_ -= static_cast<double>(n);
        }
        return n;
    }

    int master_ = -1, slave_ = -1;
    double rate_ = -1, budget_ = 0, budgetTime_ = 0;
    double endedAt_ = 0;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string before_;
    std::string output_;
};

// Whether the output ends with the mode that on enters left by off: on
// never came, or its last occurrence is followed by off.
inline bool LeftMode(const std::string& output, const std::string& on, const std::string& off) {
    const size_t entered = output.rfind(on);
    return entered == std::string::npos || output.find(off, entered) != std::string::npos;
}

}  // namespace pty
