// The show served as the socket unit serves it, without a running systemd:
// systemd-socket-activate --accept --inetd on a loopback port starts one
// quavers --telnet per connection, and Debian's telnet client on a
// pseudo-terminal of its own calls it, as a sysop's `telnet host 2323`
// would: the show appears in the picture the caller's terminal type gets,
// Esc brings the farewell, the server closes the connection and the client
// ends. Under strace, every system call the show makes on such a call is
// one the service's filter (SystemCallFilter= in quavers-telnet@.service)
// lets through: what systemd would refuse is found here, where no systemd
// runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/tests/support/pty_session.h"
#include "tests/serving/loopback_port.h"
#include "tests/support/child_process.h"

namespace {

const std::string Farewell = "QUENTOBRIX - 0531-748261";

class SocketActivation : public ::testing::Test {
protected:
    void SetUp() override { dir_ = quavers_test::TempDirectory(); }

    // Listens on a free loopback port and runs program for each caller.
    void Serve(const std::vector<std::string>& program) {
        // a port taken between asking and listening: another one
        for (int attempt = 0; attempt < 5 && server_ <= 0; ++attempt) {
            port_ = serving_test::FreeLoopbackPort();
            ASSERT_GT(port_, 0);
            quavers_test::SpawnOptions options;
            options.stderrPath = dir_ + "/server.log";
            std::vector<std::string> argv = {"systemd-socket-activate", "-l", "127.0.0.1:" + std::to_string(port_),
                                             "--accept", "--inetd"};
            argv.insert(argv.end(), program.begin(), program.end());
            const pid_t pid = quavers_test::Spawn(argv, options);
            const double end = quavers_test::Now() + 15;
            while (quavers_test::Now() < end && quavers_test::Running(pid) && !Listening()) quavers_test::Pause(0.05);
            if (quavers_test::Running(pid) && Listening())
                server_ = pid;
            else
                quavers_test::Wait(pid, 1);
        }
        ASSERT_GT(server_, 0) << "systemd-socket-activate did not listen: "
                              << quavers_test::ReadFile(dir_ + "/server.log");
    }
    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            quavers_test::Wait(server_, 10);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool Listening() const {
        return quavers_test::ReadFile(dir_ + "/server.log").find("Listening on") != std::string::npos;
    }

    std::string dir_;
    int port_ = 0;
    pid_t server_ = -1;
};

// A call from Debian's telnet client on a terminal of type term, until it
// ends: the picture that only that kind of terminal gets, the farewell
// after Esc, the line closed by the server.
void Call(int port, const char* term, const std::string& picture, const std::string& serverLog) {
    pty::Session session;
    ASSERT_TRUE(session.Start({"telnet", "127.0.0.1", std::to_string(port)},
                              {"DISPLAY", "WAYLAND_DISPLAY", "COLORTERM"},
                              {std::string("TERM=") + term, "LANG=C.UTF-8"}, 80, 25));
    ASSERT_TRUE(session.WaitForText(picture, 30))
        << quavers_test::ReadFile(serverLog) << session.output().substr(0, 2000);
    session.Type("\x1b");
    EXPECT_TRUE(session.WaitForText(Farewell, 20)) << "no farewell";
    EXPECT_TRUE(session.WaitForText("Connection closed by foreign host.", 20)) << "the server kept the line";
    EXPECT_NE(session.Wait(20), -1) << "telnet did not end";
}

TEST_F(SocketActivation, TelnetCallersSeeTheShowAndEscEndsTheCall) {
    Serve({QUAVERS_BINARY, "--telnet"});
    struct Case {
        const char* term;     // the caller's terminal type, which telnet reports
        std::string picture;  // a byte sequence only that picture has
    };
    const Case cases[] = {
        // a terminal of the xterm family: the terminal host's symbols, UTF-8
        {"xterm-256color", "\xe2\x96\x80"},
        // a BBS terminal: CP437 half blocks
        {"ansi", "\xdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        Call(port_, c.term, c.picture, dir_ + "/server.log");
    }
}

// The system call groups as this systemd knows them: each group's
// members, names of calls and of other groups.
std::map<std::string, std::vector<std::string>> SyscallGroups() {
    std::map<std::string, std::vector<std::string>> groups;
    std::istringstream listing(quavers_test::Run({"systemd-analyze", "syscall-filter"}, 30));
    std::string line, group;
    while (std::getline(listing, line)) {
        if (line.empty()) continue;
        if (line[0] == '@') {
            group = line;
        } else {
            const size_t start = line.find_first_not_of(' ');
            if (start != std::string::npos && line[start] != '#' && !group.empty())
                groups[group].push_back(line.substr(start, line.find_first_of(" #", start) - start));
        }
    }
    return groups;
}

void Expand(const std::string& name, const std::map<std::string, std::vector<std::string>>& groups,
            std::set<std::string>& into) {
    if (name[0] != '@') {
        into.insert(name);
        return;
    }
    const auto group = groups.find(name);
    if (group == groups.end()) return;
    for (const std::string& member : group->second) Expand(member, groups, into);
}

// The calls the unit's SystemCallFilter= lines let through: the first
// list allowed, each later ~list taken away, each later list added.
std::set<std::string> AllowedSyscalls(const std::string& unit) {
    const auto groups = SyscallGroups();
    std::set<std::string> allowed;
    std::istringstream lines(unit);
    std::string line;
    const std::string key = "SystemCallFilter=";
    while (std::getline(lines, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string list = line.substr(key.size());
        const bool deny = !list.empty() && list[0] == '~';
        if (deny) list.erase(0, 1);
        std::set<std::string> named;
        std::istringstream words(list);
        for (std::string word; words >> word;) Expand(word, groups, named);
        for (const std::string& call : named)
            if (deny)
                allowed.erase(call);
            else
                allowed.insert(call);
    }
    return allowed;
}

TEST_F(SocketActivation, TheShowMakesOnlySystemCallsTheServiceAllows) {
    const std::set<std::string> allowed = AllowedSyscalls(quavers_test::ReadFile(QUAVERS_TELNET_SERVICE));
    ASSERT_GT(allowed.size(), 100u) << "no filter read from the service";
    ASSERT_EQ(allowed.count("reboot"), 0u);
    ASSERT_EQ(allowed.count("setrlimit"), 0u);
    // strace as the program the socket runs: a trace file per process and
    // thread (trace.PID)
    Serve({"strace", "-ff", "-qq", "-o", dir_ + "/trace", "--", QUAVERS_BINARY, "--telnet"});
    Call(port_, "xterm-256color", "\xe2\x96\x80", dir_ + "/server.log");
    Call(port_, "ansi", "\xdf", dir_ + "/server.log");
    // a caller who hangs up in the middle of the show
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        size_t got = 0;
        char bytes[4096];
        for (const double end = quavers_test::Now() + 20; got < 20000 && quavers_test::Now() < end;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(fd, bytes, sizeof bytes);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        close(fd);
        EXPECT_GE(got, 20000u) << "the show sent too little before the hang-up";
    }
    // each trace complete: its process ended
    quavers_test::Pause(0.5);
    const std::regex call(R"(^([a-z0-9_]+)\()");
    // memory both writable and executable, which MemoryDenyWriteExecute=
    // refuses; a file opened for writing, which the read-only file system
    // refuses (the standard devices aside)
    const std::regex writableCode(R"(^(mmap|mprotect|pkey_mprotect)\(.*PROT_WRITE\|PROT_EXEC)");
    const std::regex openedForWriting(R"re(^(open|openat|creat)\(.*"([^"]*)".*(O_WRONLY|O_RDWR|O_CREAT))re");
    std::set<std::string> made, refused, writes;
    bool wx = false;
    for (const auto& file : std::filesystem::directory_iterator(dir_)) {
        if (file.path().filename().string().rfind("trace.", 0) != 0) continue;
        std::istringstream trace(quavers_test::ReadFile(file.path().string()));
        for (std::string line; std::getline(trace, line);) {
            std::smatch m;
            if (std::regex_search(line, m, call)) made.insert(m[1]);
            if (std::regex_search(line, writableCode)) wx = true;
            if (std::regex_search(line, m, openedForWriting) && m[2].str().rfind("/dev/", 0) != 0) writes.insert(m[2]);
        }
    }
    EXPECT_FALSE(wx) << "memory mapped writable and executable";
    for (const std::string& path : writes) ADD_FAILURE() << "opened for writing: " << path;
    ASSERT_GT(made.size(), 10u) << "no trace";
    for (const std::string& name : made)
        if (!allowed.count(name)) refused.insert(name);
    std::string list;
    for (const std::string& name : refused) list += " " + name;
    EXPECT_TRUE(refused.empty()) << "the service's filter would refuse:" << list;
    // and it opens no socket, which RestrictAddressFamilies=none refuses
    EXPECT_EQ(made.count("socket") + made.count("socketpair"), 0u);
}

}  // namespace
