// Many telnet callers at once, as a board's port sees them: quavers
// --telnet behind systemd-socket-activate --accept --inetd on a loopback
// port, and N callers that speak enough telnet to be served (they agree to
// the server's offers, report their window size and one terminal type, and
// answer the device attributes question as the terminal they claim to be),
// read at full speed or at a modem's rate, then hold Esc. A benchmark,
// not a test: it measures and gates nothing.
//
//   quavers-callers-bench [--callers N] [--rate BYTES_PER_SECOND] [--seconds S]
//                         [--type NAME] [--size COLUMNSxROWS] [--quavers PATH] [--dump FILE]
//
// N callers (default 32, at most 64) read at BYTES_PER_SECOND each (0, the
// default: as fast as the bytes come); a slow caller's receive buffer is a
// modem's few kilobytes, so the server's queue, not the caller's kernel,
// holds what the line has not carried. After every caller has its first
// picture (at most 20 s) and 2 s more, S seconds (default 10) are
// measured. One row of a Markdown table (run.sh writes the head):
//   pictures a second a caller: the least, the median and the most; a
//     picture is counted where one begins on the wire (see PictureAt)
//   bytes a second a caller (median)
//   processor time a caller: quavers' own, in % of one core (mean, most)
//   memory a caller at the end of the window: resident (median, most, and
//     the most any caller's process ever held, VmHWM), its proportional
//     share (PSS: the pages it shares with the other callers' processes,
//     the program and its libraries, divided among them) and its anonymous
//     memory (the show's own), medians
//   Esc: from the first Esc (then repeated every 50 ms, as a held key
//     repeats; --esc-once 1: pressed once) to the farewell's first bytes
//     and to the connection's close, median and most; on standard error,
//     how many callers got no farewell and how many connections were reset
// Loopback only; every wait is bounded; every process it started is ended.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned char Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
constexpr unsigned char Binary = 0, Echo = 1, Sga = 3, Ttype = 24, Naws = 31;
constexpr unsigned char TtypeIs = 0, TtypeSend = 1;

// The farewell's board number, which every picture path ends with.
const std::string FarewellMark = "0531-748261";

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Where a picture begins on the wire. A terminal of the xterm family gets
// each picture as one synchronized update, which begins ESC [ ? 2026 h. A
// BBS caller, who knows no such thing, gets the colours reset at the end of
// each picture (ESC [ 0 m) and the next picture starts with the cursor
// placed (ESC [ ROW ; COLUMN H); inside a picture a reset is always
// followed by a character. 1: a picture begins at text[at]; 0: not; -1:
// cannot tell before more bytes come.
int PictureAt(const std::string& text, size_t at, bool bbs) {
    const std::string head = bbs ? "\x1b[0m\x1b[" : "\x1b[?2026h";
    for (size_t k = 0; k < head.size(); ++k) {
        if (at + k >= text.size()) return -1;
        if (text[at + k] != head[k]) return 0;
    }
    if (!bbs) return 1;
    size_t k = at + head.size();
    int digits = 0, separators = 0;
    for (; k < text.size() && k < at + head.size() + 12; ++k) {
        const char c = text[k];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == ';' && digits > 0 && separators == 0) {
            ++separators;
            digits = 0;
        } else {
            return c == 'H' && separators == 1 && digits > 0 ? 1 : 0;
        }
    }
    return k < text.size() ? 0 : -1;
}

bool IsBbs(const std::string& type) { return type.rfind("xterm", 0) != 0; }

struct Caller {
    int fd = -1;
    // the telnet reader
    enum class State { Data, Iac, Verb, Sub, SubIac } state = State::Data;
    unsigned char verb = 0;
    std::string sub;
    bool us[256] = {}, him[256] = {}, refusedUs[256] = {}, refusedHim[256] = {};
    std::string out;      // to send
    std::string tail;     // the last bytes of the show's output, for texts cut between reads
    std::string partial;  // where a picture's mark may begin, not yet decided
    long long bytes = 0, pictures = 0;
    long long windowBytes = 0, windowPictures = 0;
    double tokens = 0;
    bool closed = false, farewell = false;
    bool reset = false;  // the server's end reset the connection (ECONNRESET)
    double farewellAt = -1, closedAt = -1;
};

struct Settings {
    int callers = 32;
    double rate = 0;
    double seconds = 10;
    std::string type = "xterm-256color";
    int columns = 80, rows = 25;
    std::string quavers = QUAVERS_BINARY;
    bool escOnce = false;  // Esc pressed once, not held
    std::string dump;      // the first caller's data, telnet taken out, to this file
};

FILE* dumpFile = nullptr;
struct Caller;
const Caller* first = nullptr;

void Say(Caller& c, unsigned char verb, unsigned char option) {
    c.out += static_cast<char>(Iac);
    c.out += static_cast<char>(verb);
    c.out += static_cast<char>(option);
}

void SendSize(Caller& c, const Settings& s) {
    const unsigned char sb[] = {Iac,
                                Sb,
                                Naws,
                                static_cast<unsigned char>(s.columns >> 8),
                                static_cast<unsigned char>(s.columns & 255),
                                static_cast<unsigned char>(s.rows >> 8),
                                static_cast<unsigned char>(s.rows & 255),
                                Iac,
                                Se};
    c.out.append(reinterpret_cast<const char*>(sb), sizeof sb);
}

// What the caller's terminal answers among the show's bytes: the device
// attributes question, as an xterm without sixel would; a BBS caller's
// terminal answers nothing.
void Answer(Caller& c, const Settings& s, const std::string& text) {
    if (IsBbs(s.type)) return;
    for (size_t at = text.find("\x1b[c"); at != std::string::npos; at = text.find("\x1b[c", at + 1))
        c.out += "\x1b[?62;22c";
}

void Data(Caller& c, const Settings& s, const std::string& data, bool inWindow) {
    if (dumpFile && &c == first) fwrite(data.data(), 1, data.size(), dumpFile);
    const std::string scan = c.partial + data;
    c.partial.clear();
    for (size_t at = scan.find('\x1b'); at != std::string::npos; at = scan.find('\x1b', at + 1)) {
        const int found = PictureAt(scan, at, IsBbs(s.type));
        if (found < 0) {
            c.partial = scan.substr(at);
            break;
        }
        if (found > 0) {
            ++c.pictures;
            if (inWindow) ++c.windowPictures;
        }
    }
    const std::string text = c.tail + data;
    if (!c.farewell && text.find(FarewellMark) != std::string::npos) {
        c.farewell = true;
        c.farewellAt = Now();
    }
    Answer(c, s, text.substr(c.tail.size() >= 3 ? c.tail.size() - 2 : 0));
    c.tail = text.size() > 32 ? text.substr(text.size() - 32) : text;
}

// The telnet side: agree to echo, suppress go-ahead and binary from the
// server; offer the window size, the terminal type and binary; refuse the
// rest once.
void Receive(Caller& c, const Settings& s, const char* bytes, size_t count, bool inWindow) {
    std::string data;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        switch (c.state) {
        case Caller::State::Data:
            if (b == Iac)
                c.state = Caller::State::Iac;
            else
                data += static_cast<char>(b);
            break;
        case Caller::State::Iac:
            if (b == Iac) {
                data += static_cast<char>(b);
                c.state = Caller::State::Data;
            } else if (b == Sb) {
                c.sub.clear();
                c.state = Caller::State::Sub;
            } else if (b >= Will && b <= Dont) {
                c.verb = b;
                c.state = Caller::State::Verb;
            } else {
                c.state = Caller::State::Data;
            }
            break;
        case Caller::State::Verb: {
            const bool ours = b == Naws || b == Ttype || b == Binary;
            const bool theirs = b == Echo || b == Sga || b == Binary;
            if (c.verb == Do) {
                if (ours && !c.us[b]) {
                    c.us[b] = true;
                    Say(c, Will, b);
                    if (b == Naws) SendSize(c, s);
                } else if (!ours && !c.refusedUs[b]) {
                    c.refusedUs[b] = true;
                    Say(c, Wont, b);
                }
            } else if (c.verb == Dont && c.us[b]) {
                c.us[b] = false;
                Say(c, Wont, b);
            } else if (c.verb == Will) {
                if (theirs && !c.him[b]) {
                    c.him[b] = true;
                    Say(c, Do, b);
                } else if (!theirs && !c.refusedHim[b]) {
                    c.refusedHim[b] = true;
                    Say(c, Dont, b);
                }
            } else if (c.verb == Wont && c.him[b]) {
                c.him[b] = false;
                Say(c, Dont, b);
            }
            c.state = Caller::State::Data;
            break;
        }
        case Caller::State::Sub:
            if (b == Iac)
                c.state = Caller::State::SubIac;
            else if (c.sub.size() < 512)
                c.sub += static_cast<char>(b);
            break;
        case Caller::State::SubIac:
            if (b == Se) {
                if (c.sub.size() >= 2 && static_cast<unsigned char>(c.sub[0]) == Ttype &&
                    static_cast<unsigned char>(c.sub[1]) == TtypeSend) {
                    const unsigned char head[] = {Iac, Sb, Ttype, TtypeIs};
                    c.out.append(reinterpret_cast<const char*>(head), sizeof head);
                    c.out += s.type;
                    c.out += static_cast<char>(Iac);
                    c.out += static_cast<char>(Se);
                }
                c.state = Caller::State::Data;
            } else {
                if (b == Iac && c.sub.size() < 512) c.sub += static_cast<char>(b);
                c.state = Caller::State::Sub;
            }
            break;
        }
    }
    if (!data.empty()) Data(c, s, data, inWindow);
}

void Flush(Caller& c) {
    while (!c.out.empty() && !c.closed) {
        const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        c.out.erase(0, static_cast<size_t>(n));
    }
}

// One pass over every caller: read what the rate allows, answer, send.
void Pump(std::vector<Caller>& callers, const Settings& s, double& last, bool inWindow) {
    std::vector<pollfd> fds;
    for (Caller& c : callers) fds.push_back(pollfd{c.closed ? -1 : c.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), 5);
    const double now = Now(), step = now - last;
    last = now;
    static char buffer[1 << 16];
    for (Caller& c : callers) {
        if (c.closed) continue;
        size_t allowed = sizeof buffer;
        if (s.rate > 0) {
            // a line of rate bytes a second, with 50 ms of slack
            c.tokens = std::min(c.tokens + step * s.rate, std::max(s.rate * 0.05, 1.0));
            allowed = std::min(allowed, static_cast<size_t>(c.tokens));
        }
        if (allowed > 0) {
            const ssize_t n = recv(c.fd, buffer, allowed, MSG_DONTWAIT);
            if (n > 0) {
                c.bytes += n;
                if (inWindow) c.windowBytes += n;
                if (s.rate > 0) c.tokens -= static_cast<double>(n);
                Receive(c, s, buffer, static_cast<size_t>(n), inWindow);
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                c.reset = n < 0 && errno == ECONNRESET;
                c.closed = true;
                c.closedAt = now;
                close(c.fd);
                continue;
            }
        }
        Flush(c);
    }
}

// The processes systemd-socket-activate started: one a caller.
std::vector<pid_t> Children(pid_t parent) {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}

double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = strtoull(field.c_str(), nullptr, 10);
        if (i == 15) system = strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status (VmRSS, VmHWM) or /proc/PID/smaps_rollup
// (Pss, Anonymous) in kB.
double StatusKilobytes(pid_t pid, const std::string& name, const char* file = "status") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return atof(line.c_str() + name.size() + 1);
    return 0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double Most(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
double Least(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

int Usage() {
    fprintf(stderr,
            "usage: quavers-callers-bench [--callers N] [--rate BYTES_PER_SECOND] [--seconds S] [--type NAME]\n"
            "                             [--size COLUMNSxROWS] [--quavers PATH] [--dump FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* v = argv[++i];
        if (a == "--callers")
            s.callers = atoi(v);
        else if (a == "--rate")
            s.rate = atof(v);
        else if (a == "--seconds")
            s.seconds = atof(v);
        else if (a == "--type")
            s.type = v;
        else if (a == "--size") {
            if (sscanf(v, "%dx%d", &s.columns, &s.rows) != 2) return Usage();
        } else if (a == "--quavers") {
            s.quavers = v;
        } else if (a == "--esc-once") {
            s.escOnce = atoi(v) != 0;
        } else if (a == "--dump") {
            s.dump = v;
        } else
            return Usage();
    }
    if (s.callers < 1 || s.callers > 64 || s.rate < 0 || s.seconds <= 0 || s.seconds > 120 || s.columns < 1 ||
        s.columns > 1000 || s.rows < 1 || s.rows > 1000 || s.type.empty() || s.type.size() > 40)
        return Usage();
    signal(SIGPIPE, SIG_IGN);
    if (!s.dump.empty() && !(dumpFile = fopen(s.dump.c_str(), "wb"))) return Usage();

    // a loopback port free at the time of asking
    int port = 0;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        close(fd);
    }
    // the server, which says on standard error when it listens
    int errPipe[2];
    if (port == 0 || pipe(errPipe) != 0) return 1;
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const pid_t server = fork();
    if (server == 0) {
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        execlp("systemd-socket-activate", "systemd-socket-activate", "-l", listen.c_str(), "--accept", "--inetd",
               s.quavers.c_str(), "--telnet", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errPipe[1]);
    std::string said;
    for (const double end = Now() + 10; Now() < end && said.find("Listening on") == std::string::npos;) {
        pollfd fd{errPipe[0], POLLIN, 0};
        char text[256];
        if (poll(&fd, 1, 100) > 0) {
            const ssize_t n = read(errPipe[0], text, sizeof text);
            if (n <= 0) break;
            said.append(text, static_cast<size_t>(n));
        }
    }
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    int code = 0;
    std::vector<Caller> callers(static_cast<size_t>(s.callers));
    first = &callers[0];
    if (said.find("Listening on") == std::string::npos) {
        fprintf(stderr, "systemd-socket-activate did not listen: %s\n", said.c_str());
        code = 1;
    }
    for (Caller& c : callers) {
        if (code) break;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s.rate > 0) {
            // a modem's buffer, not a kernel's: the line is the bottleneck
            const int size = 4096;
            setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            fprintf(stderr, "connect: %s\n", strerror(errno));
            code = 1;
        }
    }
    double last = Now();
    // every caller's first picture, then 2 s more
    if (!code) {
        const double end = Now() + 20;
        while (Now() < end && std::any_of(callers.begin(), callers.end(), [](const Caller& c) {
                   return c.pictures == 0 && !c.closed;
               }))
            Pump(callers, s, last, false);
        for (const double settle = Now() + 2; Now() < settle;) Pump(callers, s, last, false);
        const long long served =
            std::count_if(callers.begin(), callers.end(), [](const Caller& c) { return c.pictures > 0; });
        if (served < s.callers) fprintf(stderr, "only %lld of %d callers got a picture\n", served, s.callers);
    }
    // the window
    std::vector<double> cpu, rss, peak, pss, anonymous;
    double window = 0;
    if (!code) {
        const std::vector<pid_t> shows = Children(server);
        std::vector<double> cpuBefore;
        for (pid_t p : shows) cpuBefore.push_back(CpuSeconds(p));
        const double start = Now();
        while (Now() < start + s.seconds) Pump(callers, s, last, true);
        window = Now() - start;
        for (size_t i = 0; i < shows.size(); ++i) {
            cpu.push_back((CpuSeconds(shows[i]) - cpuBefore[i]) / window * 100);
            rss.push_back(StatusKilobytes(shows[i], "VmRSS") / 1024);
            peak.push_back(StatusKilobytes(shows[i], "VmHWM") / 1024);
            pss.push_back(StatusKilobytes(shows[i], "Pss", "smaps_rollup") / 1024);
            anonymous.push_back(StatusKilobytes(shows[i], "Anonymous", "smaps_rollup") / 1024);
        }
        if (static_cast<int>(shows.size()) != s.callers)
            fprintf(stderr, "%zu show processes for %d callers\n", shows.size(), s.callers);
    }
    // Esc held: pressed, then repeated every 50 ms until the line closes
    std::vector<double> toFarewell, toClose;
    int unanswered = 0;
    if (!code) {
        const double pressed = Now();
        double repeat = 0;
        while (Now() < pressed + 15 &&
               std::any_of(callers.begin(), callers.end(), [](const Caller& c) { return !c.closed; })) {
            if (Now() >= repeat) {
                for (Caller& c : callers)
                    if (!c.closed && !c.farewell) c.out += '\x1b';
                repeat = s.escOnce ? pressed + 1e9 : Now() + 0.05;
            }
            Pump(callers, s, last, false);
        }
        for (const Caller& c : callers) {
            if (c.farewell) toFarewell.push_back(c.farewellAt - pressed);
            if (c.closed)
                toClose.push_back(c.closedAt - pressed);
            else
                ++unanswered;
        }
    }
    // the results
    if (!code) {
        std::vector<double> pictures, bytes;
        for (const Caller& c : callers) {
            pictures.push_back(static_cast<double>(c.windowPictures) / window);
            bytes.push_back(static_cast<double>(c.windowBytes) / window);
        }
        // one row of run.sh's table; "none" where no caller got there
        auto pair = [](const std::vector<double>& v) {
            char text[32];
            if (v.empty()) return std::string("none");
            snprintf(text, sizeof text, "%.2f / %.2f", Median(v), Most(v));
            return std::string(text);
        };
        const std::string reads = (s.rate > 0 ? std::to_string(static_cast<int>(s.rate)) : std::string("full")) +
            (s.escOnce ? ", Esc once" : "");
        const std::string never = unanswered ? " (" + std::to_string(unanswered) + " never closed)" : "";
        printf(
            "| %s | %s | %d | %.1f / %.1f / %.1f | %.0f | %.1f%% / %.1f%% | %.1f / %.1f / %.1f | %.1f / %.1f | %s (%zu "
            "of %d) | "
            "%s%s |\n",
            s.type.c_str(), reads.c_str(), s.callers, Least(pictures), Median(pictures), Most(pictures), Median(bytes),
            Median(cpu), Most(cpu), Median(rss), Most(rss), Most(peak), Median(pss), Median(anonymous),
            pair(toFarewell).c_str(), toFarewell.size(), s.callers, pair(toClose).c_str(), never.c_str());
        const long resets = std::count_if(callers.begin(), callers.end(), [](const Caller& c) { return c.reset; });
        if (static_cast<int>(toFarewell.size()) < s.callers || resets > 0)
            fprintf(stderr, "%s %s: %zu of %d callers got the farewell; %ld connections were reset\n", s.type.c_str(),
                    s.rate > 0 ? "slow" : "full", toFarewell.size(), s.callers, resets);
    }
    // everything started here ends here
    for (Caller& c : callers)
        if (!c.closed && c.fd >= 0) close(c.fd);
    for (const double end = Now() + 5; Now() < end && !Children(server).empty();) usleep(20000);
    for (pid_t p : Children(server)) kill(p, SIGKILL);
    kill(server, SIGTERM);
    int status = 0;
    for (const double end = Now() + 5; Now() < end && waitpid(server, &status, WNOHANG) == 0;) usleep(20000);
    if (waitpid(server, &status, WNOHANG) == 0) {
        kill(server, SIGKILL);
        waitpid(server, &status, 0);
    }
    close(errPipe[0]);
    if (dumpFile) fclose(dumpFile);
    return code || unanswered ? 1 : 0;
}
