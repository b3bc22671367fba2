// A scripted caller for tests: the program started with one end of a
// socket pair as its caller's connection (standard input and output for
// --telnet, or a descriptor of its own for a door), and a client at the
// other end that answers the telnet negotiation as its script says,
// collects everything the program sends and types what the test asks.
// Every wait is bounded; a child still running at the end is killed.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace caller {

constexpr unsigned char Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
constexpr unsigned char Ttype = 24, Naws = 31;

struct Script {
    bool telnet = true;              // false: a raw client that ignores every command
    std::vector<std::string> types;  // TTYPE answers in turn, the last repeated (empty: WONT TTYPE)
    int columns = 0, rows = 0;       // the NAWS report; both 0 with sendSize: 0 x 0
    bool sendSize = false;           // false: WONT NAWS
    std::string attributes;          // the answer to ESC [ c (empty: none)
};

// The bytes with every telnet command taken out (IAC IAC as one 255, CR
// NUL as CR), as a telnet client gives them to its terminal.
inline std::string Unframed(const std::string& wire) {
    std::string data;
    for (size_t i = 0; i < wire.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(wire[i]);
        if (c == 0 && i > 0 && wire[i - 1] == '\r') continue;
        if (c != Iac) {
            data += wire[i];
            continue;
        }
        if (i + 1 >= wire.size()) break;
        const unsigned char verb = static_cast<unsigned char>(wire[i + 1]);
        if (verb == Iac) {
            data += wire[i];
            ++i;
        } else if (verb >= Will && verb <= Dont) {
            i += 2;
        } else if (verb == Sb) {
            const size_t end = wire.find(std::string{static_cast<char>(Iac), static_cast<char>(Se)}, i);
            i = end == std::string::npos ? wire.size() : end + 1;
        } else {
            ++i;
        }
    }
    return data;
}

class Session {
public:
    ~Session() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (client_ >= 0) close(client_);
        if (board_ >= 0) close(board_);
        if (errors_ >= 0) close(errors_);
    }

    // Starts argv with the connection as standard input and output
    // (door: standard input from /dev/null, standard output to a pipe that
    // the test reads as stdoutOf(), the connection as descriptor doorFd).
    bool Start(const std::vector<std::string>& argv, const Script& script, const std::vector<std::string>& set = {},
               int doorFd = -1) {
        script_ = script;
        int pair[2], errorPipe[2], outPipe[2];
        if (!(tcpReceiveBuffer_ > 0 ? TcpPair(pair) : socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) ||
            pipe(errorPipe) != 0 || pipe(outPipe) != 0)
            return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            setsid();
            close(pair[0]);
            close(errorPipe[0]);
            close(outPipe[0]);
            // the standard streams first, the door's descriptor last: any of
            // the ends may have the door's number
            if (doorFd >= 0) {
                const int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
                dup2(outPipe[1], 1);
            } else {
                dup2(pair[1], 0);
                dup2(pair[1], 1);
            }
            dup2(errorPipe[1], 2);
            if (doorFd >= 0) dup2(pair[1], doorFd);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (const std::string& pair : set) putenv(strdup(pair.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(errorPipe[1]);
        close(outPipe[1]);
        client_ = pair[0];
        board_ = pair[1];  // the board's own copy of a door's socket; closed below for --telnet
        if (doorFd < 0) {
            close(board_);
            board_ = -1;
        }
        errors_ = errorPipe[0];
        out_ = outPipe[0];
        fcntl(client_, F_SETFL, O_NONBLOCK);
        fcntl(errors_, F_SETFL, O_NONBLOCK);
        fcntl(out_, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Reads (and answers) for up to seconds, or until done(data) holds.
    template <typename Done>
    bool Pump(Done done, double seconds) {
        const double end = quavers_test::Now() + seconds;
        for (;;) {
            if (done(data())) return true;
            const double left = end - quavers_test::Now();
            if (left <= 0 || closed_) return done(data());
            if (reading_) {
                pollfd fd{client_, POLLIN, 0};
                poll(&fd, 1, static_cast<int>(left * 1000) > 20 ? 20 : static_cast<int>(left * 1000) + 1);
                ReadSome();
            } else {
                quavers_test::Pause(left < 0.02 ? left : 0.02);
            }
            Drain(errors_, errors__);
            Drain(out_, stdout_);
        }
    }
    bool WaitFor(const std::string& text, double seconds) {
        return Pump([&](const std::string& d) { return d.find(text) != std::string::npos; }, seconds);
    }

    void Send(const std::string& bytes) {
        size_t done = 0;
        const double end = quavers_test::Now() + 20;
        while (done < bytes.size() && quavers_test::Now() < end) {
            const ssize_t n = send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) done += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN) {
                // the error a reset leaves is reported once, to a send or a recv
                ended_ = true;
                reset_ = reset_ || errno == ECONNRESET;
                return;
            }
            if (reading_) ReadSome();
            if (n <= 0) quavers_test::Pause(0.002);
        }
    }

    // Before Start: the connection is a TCP one on loopback, the caller's
    // receive buffer this many bytes (a modem's, not a kernel's).
    void UseTcp(int receiveBuffer) { tcpReceiveBuffer_ = receiveBuffer; }
    // Reads at most this many bytes a second from now on (0: at once).
    void ReadAt(double bytesPerSecond) {
        rate_ = bytesPerSecond;
        tokens_ = 0;
        lastRead_ = quavers_test::Now();
    }
    // The show's end of the connection ended it (EOF or a reset); reset:
    // by a reset.
    bool ended() const { return ended_; }
    bool reset() const { return reset_; }

    // Stops reading (a caller whose link stalls).
    void StopReading() { reading_ = false; }
    void HangUp() {
        close(client_);
        client_ = -1;
        closed_ = true;
    }

    // The exit code (128 + n when killed by signal n); -1 when still
    // running after seconds (then killed).
    int Wait(double seconds) {
        const double end = quavers_test::Now() + seconds;
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                endedAt_ = quavers_test::Now();
                if (!closed_ && reading_) Pump([](const std::string&) { return false; }, 0.2);
                Drain(errors_, errors__);
                Drain(out_, stdout_);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (quavers_test::Now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                exited_ = true;
                return -1;
            }
            if (!closed_ && reading_)
                Pump([](const std::string&) { return false; }, 0.02);
            else
                quavers_test::Pause(0.02);
        }
    }

    const std::string& wire() const { return wire_; }
    std::string data() const { return Unframed(wire_); }
    const std::string& errors() const { return errors__; }
    const std::string& stdoutOf() const { return stdout_; }
    pid_t pid() const { return pid_; }
    int board() const { return board_; }
    int client() const { return client_; }
    double endedAt() const { return endedAt_; }

private:
    static void Drain(int fd, std::string& into) {
        char bytes[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, bytes, sizeof bytes)) > 0) into.append(bytes, static_cast<size_t>(n));
    }

    // A connected loopback TCP pair: [0] the caller's, [1] the show's.
    bool TcpPair(int pair[2]) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        pair[0] = socket(AF_INET, SOCK_STREAM, 0);
        setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &tcpReceiveBuffer_, sizeof tcpReceiveBuffer_);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        const bool ok = listener >= 0 && pair[0] >= 0 &&
            bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0 &&
            connect(pair[0], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            (pair[1] = accept(listener, nullptr, nullptr)) >= 0;
        if (listener >= 0) close(listener);
        return ok;
    }

    void ReadSome() {
        char bytes[65536];
        for (;;) {
            size_t allowed = sizeof bytes;
            if (rate_ > 0) {
                // a line of rate_ bytes a second, with 50 ms of slack
                const double now = quavers_test::Now();
                tokens_ = std::min(tokens_ + (now - lastRead_) * rate_, rate_ * 0.05);
                lastRead_ = now;
                allowed = std::min(allowed, static_cast<size_t>(tokens_));
                if (allowed == 0) return;
            }
            const ssize_t n = recv(client_, bytes, allowed, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ended_ = true;
                reset_ = reset_ || (n < 0 && errno == ECONNRESET);
            }
            if (n <= 0) return;
            if (rate_ > 0) tokens_ -= static_cast<double>(n);
            const size_t from = wire_.size();
            wire_.append(bytes, static_cast<size_t>(n));
            Answer(from);
        }
    }

    // Answers what the new bytes ask, as the script says.
    void Answer(size_t from) {
        if (!script_.telnet) return;
        std::string reply;
        for (size_t i = from > 5 ? from - 5 : 0; i + 2 < wire_.size(); ++i) {
            if (i < scanned_) continue;
            const unsigned char a = static_cast<unsigned char>(wire_[i]);
            const unsigned char b = static_cast<unsigned char>(wire_[i + 1]);
            const unsigned char c = static_cast<unsigned char>(wire_[i + 2]);
            if (a != Iac) continue;
            if (b == Do && c == Naws) {
                if (!script_.sendSize) {
                    reply += {static_cast<char>(Iac), static_cast<char>(Wont), static_cast<char>(Naws)};
                } else {
                    reply += {static_cast<char>(Iac), static_cast<char>(Will), static_cast<char>(Naws)};
                    reply += SizeReport(script_.columns, script_.rows);
                }
            } else if (b == Do && c == Ttype) {
                reply += {static_cast<char>(Iac), static_cast<char>(script_.types.empty() ? Wont : Will),
                          static_cast<char>(Ttype)};
            } else if (b == Sb && c == Ttype && i + 3 < wire_.size() && wire_[i + 3] == 1) {
                const size_t k = asked_ < script_.types.size() ? asked_ : script_.types.size() - 1;
                ++asked_;
                reply += {static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(Ttype), 0};
                reply += script_.types[k];
                reply += {static_cast<char>(Iac), static_cast<char>(Se)};
            }
            scanned_ = i + 1;
        }
        if (!script_.attributes.empty() && !answeredAttributes_ && data().find("\x1b[c") != std::string::npos) {
            answeredAttributes_ = true;
            reply += script_.attributes;
        }
        if (!reply.empty()) send(client_, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

public:
    static std::string SizeReport(int columns, int rows) {
        std::string s{static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(Naws)};
        for (int v : {columns >> 8, columns & 255, rows >> 8, rows & 255}) {
            s += static_cast<char>(v);
            if (v == 255) s += static_cast<char>(v);
        }
        s += {static_cast<char>(Iac), static_cast<char>(Se)};
        return s;
    }

private:
    Script script_;
    pid_t pid_ = -1;
    int client_ = -1, board_ = -1, errors_ = -1, out_ = -1;
    bool exited_ = false, closed_ = false, reading_ = true, answeredAttributes_ = false;
    size_t scanned_ = 0, asked_ = 0;
    double endedAt_ = 0;
    std::string wire_, errors__, stdout_;
    int tcpReceiveBuffer_ = 0;
    double rate_ = 0, tokens_ = 0, lastRead_ = 0;
    bool ended_ = false, reset_ = false;
};

}  // namespace caller
