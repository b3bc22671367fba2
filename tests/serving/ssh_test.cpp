// The ssh snippet (data/serving/sshd_config.quavers) under Debian's own
// sshd: a throw-away server on a high loopback port, with a host key and a
// caller's key made for the test in a folder of its own, the snippet
// matching the user the test runs as and forcing this build's program.
// Debian's ssh client on a pseudo-terminal sees the show, ends it with Esc,
// gets the farewell and the session closes; a command, a subsystem or a
// forwarding asked for gets the show or a refusal, never what was asked.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/tests/support/pty_session.h"
#include "tests/serving/loopback_port.h"
#include "tests/support/child_process.h"

namespace {

const std::string Sshd = "/usr/sbin/sshd";
const std::string HalfBlock = "\xe2\x96\x80";
const std::string Farewell = "QUENTOBRIX - 0531-748261";
// what the show says when it has no terminal: proof that it, and not the
// command asked for, ran
const std::string NoTerminal = "quavers: no display and no terminal";
// what a shell would make of the command asked for
const std::string Command = "echo INJECTED-$((6*7))", CommandRan = "INJECTED-42";

std::string UserName() {
    const passwd* user = getpwuid(geteuid());
    return user ? user->pw_name : "";
}

// Replaces the one occurrence of from in text; false when there is not
// exactly one.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

class SshServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(Sshd.c_str(), X_OK), 0) << Sshd << " is missing (bash scripts/install-deps.sh tests)";
        user_ = UserName();
        ASSERT_FALSE(user_.empty());
        // sshd run by root wants the folder where it confines its
        // unprivileged half, which Debian's ssh service makes at its start
        if (geteuid() == 0 && access("/run/sshd", F_OK) != 0) {
            ASSERT_EQ(mkdir("/run/sshd", 0755), 0) << strerror(errno);
            madePrivsepDirectory_ = true;
        }
        ASSERT_EQ(access("/run/sshd", F_OK), 0) << "sshd needs /run/sshd, which only root can make";
        dir_ = quavers_test::TempDirectory();
        for (const char* key : {"host_key", "caller_key"}) {
            int code = 0;
            quavers_test::Run(
                {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "quavers test", "-f", dir_ + "/" + key}, 30,
                &code);
            ASSERT_EQ(code, 0) << "ssh-keygen failed";
        }
        std::filesystem::copy_file(dir_ + "/caller_key.pub", dir_ + "/authorized_keys");
        // the snippet as shipped, for this user and this build's program
        std::string snippet = quavers_test::ReadFile(QUAVERS_SSH_SNIPPET);
        ASSERT_TRUE(ReplaceOnce(snippet, "\nMatch User quavers\n", "\nMatch User " + user_ + "\n")) << snippet;
        ASSERT_TRUE(ReplaceOnce(snippet, "ForceCommand /usr/games/quavers --terminal",
                                std::string("ForceCommand ") + QUAVERS_BINARY + " --terminal"))
            << snippet;
        // a port taken between asking and listening: another one
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = serving_test::FreeLoopbackPort();
            ASSERT_GT(port_, 0);
            WriteConfig(snippet);
            quavers_test::SpawnOptions options;
            options.stderrPath = dir_ + "/sshd.log";
            const pid_t pid = quavers_test::Spawn({Sshd, "-D", "-e", "-f", dir_ + "/sshd_config"}, options);
            const double end = quavers_test::Now() + 15;
            while (quavers_test::Now() < end && quavers_test::Running(pid) &&
                   quavers_test::ReadFile(dir_ + "/sshd.log").find("Server listening on") == std::string::npos)
                quavers_test::Pause(0.05);
            if (quavers_test::Running(pid) &&
                quavers_test::ReadFile(dir_ + "/sshd.log").find("Server listening on") != std::string::npos)
                pid_ = pid;
            else
                quavers_test::Wait(pid, 1);
        }
        ASSERT_GT(pid_, 0) << "sshd did not start: " << quavers_test::ReadFile(dir_ + "/sshd.log");
        std::ofstream(dir_ + "/known_hosts")
            << "[127.0.0.1]:" << port_ << " " << quavers_test::ReadFile(dir_ + "/host_key.pub");
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << "sshd's log:\n" << quavers_test::ReadFile(dir_ + "/sshd.log");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            quavers_test::Wait(pid_, 10);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        if (madePrivsepDirectory_) rmdir("/run/sshd");
    }

    void WriteConfig(const std::string& snippet) {
        std::ofstream config(dir_ + "/sshd_config");
        config << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
               << "HostKey " << dir_ << "/host_key\n"
               << "AuthorizedKeysFile " << dir_ << "/authorized_keys\n"
               << "PidFile " << dir_
               << "/sshd.pid\n"
               // the keys live under /tmp, whose modes sshd would refuse
               << "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               // as Debian's own sshd_config offers it
               << "Subsystem sftp /usr/lib/openssh/sftp-server\n"
               << "LogLevel VERBOSE\n"
               << snippet;
    }

    // Debian's ssh client for this server, with none of the user's own
    // settings, keys or known hosts; then the extra arguments and the
    // destination.
    std::vector<std::string> Client(const std::vector<std::string>& extra) const {
        std::vector<std::string> argv = {"ssh",
                                         "-F",
                                         "/dev/null",
                                         "-i",
                                         dir_ + "/caller_key",
                                         "-o",
                                         "IdentitiesOnly=yes",
                                         "-o",
                                         "UserKnownHostsFile=" + dir_ + "/known_hosts",
                                         "-o",
                                         "StrictHostKeyChecking=yes",
                                         "-o",
                                         "BatchMode=yes",
                                         "-o",
                                         "ConnectTimeout=20",
                                         "-e",
                                         "none",
                                         "-p",
                                         std::to_string(port_)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    std::string Destination() const { return user_ + "@127.0.0.1"; }

    std::string dir_, user_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool madePrivsepDirectory_ = false;
};

// The settings sshd itself derives from the snippet as shipped: the user
// quavers gets the show and nothing else; anyone else, none of it.
TEST_F(SshServer, TheSnippetBindsTheUserQuaversAndNoOneElse) {
    std::ofstream(dir_ + "/shipped_config") << "HostKey " << dir_ << "/host_key\n"
                                            << quavers_test::ReadFile(QUAVERS_SSH_SNIPPET);
    struct Case {
        std::string user;
        std::vector<std::string> lines;  // as sshd -T writes them
    };
    const Case cases[] = {
        {"quavers",
         {"forcecommand /usr/games/quavers --terminal", "permittty yes", "disableforwarding yes", "permittunnel no",
          "permitopen none", "permitlisten none", "permituserrc no", "maxsessions 1"}},
        {"someoneelse", {"forcecommand none", "disableforwarding no"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        int code = 0;
        const std::string settings = "\n" +
            quavers_test::Run({Sshd, "-T", "-f", dir_ + "/shipped_config", "-C",
                               "user=" + c.user + ",host=caller.example,addr=192.0.2.7"},
                              30, &code);
        ASSERT_EQ(code, 0) << settings;
        for (const std::string& line : c.lines) EXPECT_NE(settings.find("\n" + line + "\n"), std::string::npos) << line;
    }
}

// On a pseudo-terminal, as a person's ssh: the show, Esc, the farewell,
// the session closed; a command given on the line changes nothing.
TEST_F(SshServer, TheShowAppearsEscEndsItAndTheSessionCloses) {
    const std::vector<std::vector<std::string>> commandLines = {{}, {Command}, {"/bin/sh", "-c", Command}};
    for (const std::vector<std::string>& command : commandLines) {
        SCOPED_TRACE(command.empty() ? "no command" : command.back());
        std::vector<std::string> argv = Client({"-tt", Destination()});
        argv.insert(argv.end(), command.begin(), command.end());
        pty::Session session;
        ASSERT_TRUE(session.Start(argv, {"DISPLAY", "WAYLAND_DISPLAY", "SSH_AUTH_SOCK", "COLORTERM"},
                                  {"TERM=xterm-256color", "LANG=C.UTF-8"}, 100, 40));
        ASSERT_TRUE(session.WaitForText(HalfBlock, 60))
            << quavers_test::ReadFile(dir_ + "/sshd.log") << session.output();
        session.Type("\x1b");
        EXPECT_TRUE(session.WaitForText(Farewell, 20)) << "no farewell";
        EXPECT_EQ(session.Wait(20), 0) << "the session did not close";
        EXPECT_EQ(session.output().find(CommandRan), std::string::npos) << "the command ran";
    }
}

// Without a terminal: a command, a subsystem or a shell asked for starts
// the show (sshd's log names the session it started; the show, finding no
// terminal, says so where sshd passes its errors on), never what was
// asked; forwarding of any kind is refused and starts nothing.
TEST_F(SshServer, NoCommandSubsystemOrForwardingIsGranted) {
    const std::string here = "127.0.0.1:" + std::to_string(port_);
    const std::string started = "Starting session: ";
    const std::string theShow = started + "forced-command (config) '" + QUAVERS_BINARY + " --terminal' for " + user_;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        bool show;         // one session started: the show
        std::string said;  // on the client's standard error (empty: anything)
    };
    const Case cases[] = {
        {"a command", {"-T", Destination(), Command}, 1, true, NoTerminal},
        {"a shell", {"-T", Destination()}, 1, true, NoTerminal},
        // sshd passes no standard error on from a subsystem
        {"the sftp subsystem", {"-T", "-s", Destination(), "sftp"}, 1, true, ""},
        {"a connection through the server (-W, as -L makes)",
         {"-W", here, Destination()},
         255,
         false,
         "administratively prohibited"},
        {"a port on the server (-R)",
         {"-N", "-o", "ExitOnForwardFailure=yes", "-R", "127.0.0.1:0:" + here, Destination()},
         255,
         false,
         "remote port forwarding failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t logged = quavers_test::ReadFile(dir_ + "/sshd.log").size();
        quavers_test::SpawnOptions options;
        options.stderrPath = dir_ + "/client.err";
        int code = 0;
        const std::string out = quavers_test::Run(Client(c.args), 60, &code, options);
        const std::string err = quavers_test::ReadFile(dir_ + "/client.err");
        EXPECT_EQ(code, c.code) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(out.find(CommandRan), std::string::npos) << out;
        EXPECT_EQ(out.find("SSH-2.0"), std::string::npos) << "a connection was forwarded: " << out;
        // the sessions sshd started for this client
        const std::string log = quavers_test::ReadFile(dir_ + "/sshd.log").substr(logged);
        std::vector<std::string> sessions;
        for (size_t at = log.find(started); at != std::string::npos; at = log.find(started, at + 1))
            sessions.push_back(log.substr(at, log.find('\n', at) - at));
        if (c.show) {
            ASSERT_EQ(sessions.size(), 1u) << log;
            EXPECT_EQ(sessions[0].rfind(theShow, 0), 0u) << sessions[0];
        } else {
            EXPECT_TRUE(sessions.empty()) << log;
        }
    }
}

}  // namespace
