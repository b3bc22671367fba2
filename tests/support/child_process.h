// Running programs from tests, the one way: start one with a changed
// environment, its standard output and error where the test wants them
// (files, a descriptor, closed, a pipe nobody reads, a full device), wait
// for it with a time limit (a child still running at its limit is
// killed), run one to its end and read what it wrote and its peak memory,
// read a file, read a process's processor time. POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quavers_test {

inline double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline void Pause(double seconds) {
    timespec t{static_cast<time_t>(seconds),
               static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    nanosleep(&t, nullptr);
}

// What the program's standard output is, besides a file or a descriptor.
enum class StandardOutput : unsigned char {
    Captured,  // stdoutPath, else stdoutFd, else the caller's
    Closed,    // descriptor 1 not open at all
    NoReader,  // a pipe whose reading end is already closed
    Full,      // /dev/full: every write fails for want of space
};

struct SpawnOptions {
    std::vector<std::string> set;    // "NAME=value"
    std::vector<std::string> unset;  // "NAME"
    std::string stdoutPath;          // empty: stdoutFd, else inherit
    std::string stderrPath;          // empty: inherit
    int stdoutFd = -1;               // standard output, when no path is given
    int passFd = -1;                 // kept open in the child as descriptor 3
    StandardOutput standardOutput = StandardOutput::Captured;
    std::string workingDirectory;  // empty: the caller's
    int umask = -1;                // -1: the caller's
    // A session of its own with standard input from /dev/null: no
    // controlling terminal, so the program cannot find one by accident.
    bool detached = true;
};

// Starts argv[0] (searched in PATH); a child that cannot set itself up
// ends with 125, one that cannot start the program with 127.
inline pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {}) {
    int pipeEnds[2] = {-1, -1};
    if (options.standardOutput == StandardOutput::NoReader && pipe(pipeEnds) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        if (pipeEnds[0] >= 0) {
            // the reader is gone before the program writes anything
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        return pid;
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    for (const std::string& pair : options.set) putenv(strdup(pair.c_str()));
    if (options.detached) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
    }
    // standard error first: a closed standard output must stay closed
    if (!options.stderrPath.empty()) {
        const int err = open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(125);
        if (err != STDERR_FILENO) close(err);
    }
    int out = -1;
    switch (options.standardOutput) {
    case StandardOutput::Captured:
        if (!options.stdoutPath.empty()) {
            out = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(125);
        } else if (options.stdoutFd >= 0) {
            out = options.stdoutFd;
        }
        break;
    case StandardOutput::Closed: close(STDOUT_FILENO); break;
    case StandardOutput::NoReader:
        close(pipeEnds[0]);
        out = pipeEnds[1];
        break;
    case StandardOutput::Full:
        out = open("/dev/full", O_WRONLY);
        if (out < 0) _exit(125);
        break;
    }
    if (out >= 0 && dup2(out, STDOUT_FILENO) < 0) _exit(125);
    if (options.passFd >= 0 && options.passFd != 3) {
        dup2(options.passFd, 3);
        close(options.passFd);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(125);
    if (options.detached) setsid();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

struct Ended {
    int exitCode = -2;  // 128 + n when signal n ended it; -2: no such child
    bool timedOut = false;
    long peakKilobytes = 0;  // the child's largest resident set
};

// Waits for pid at most seconds; a child still running then is killed (and
// waited for).
inline Ended WaitFor(pid_t pid, double seconds) {
    Ended ended;
    const double end = Now() + seconds;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            ended.peakKilobytes = usage.ru_maxrss;
            return ended;
        }
        if (done < 0) return ended;
        if (!ended.timedOut && Now() > end) {
            kill(pid, SIGKILL);
            ended.timedOut = true;
        }
        Pause(0.005);
    }
}

// The exit code; 128 + n when killed by signal n; -1 when it was still
// running after seconds (it is killed then).
inline int Wait(pid_t pid, double seconds) {
    const Ended ended = WaitFor(pid, seconds);
    return ended.timedOut ? -1 : ended.exitCode;
}

inline bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a command to its end (at most seconds) and returns its standard
// output; code gets the exit code as Wait gives it.
inline std::string Run(const std::vector<std::string>& argv, double seconds, int* code = nullptr,
                       const SpawnOptions& base = {}) {
    char path[] = "/tmp/quavers_run_XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    SpawnOptions options = base;
    options.stdoutPath = path;
    const int result = Wait(Spawn(argv, options), seconds);
    if (code) *code = result;
    const std::string text = ReadFile(path);
    unlink(path);
    return text;
}

// User and system time that process pid has taken so far, in seconds
// (fields 14 and 15 of /proc/PID/stat, in clock ticks); 0 when unknown.
inline double CpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    const char* p = stat.c_str() + close + 2;
    for (int field = 3; field < 14 && p; ++field) {
        p = strchr(p, ' ');
        if (p) ++p;
    }
    unsigned long user = 0, system = 0;
    if (!p || sscanf(p, "%lu %lu", &user, &system) != 2) return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline std::string TempDirectory() {
    char path[] = "/tmp/quavers_test_XXXXXX";
    return mkdtemp(path);
}

// A program run as a user runs it, bounded in time: its exit code, what it
// wrote to standard output and standard error, and its peak memory.
struct ChildOptions {
    std::string captureDirectory;  // where standard output and error are caught
    std::string workingDirectory;  // empty: the caller's
    StandardOutput standardOutput = StandardOutput::Captured;
    mode_t umask = 022;
    std::vector<std::string> environment;  // "NAME=value" added to the caller's
    int timeoutSeconds = 120;
};

struct ChildResult {
    int exitCode = -1;  // 128 + signal when a signal ended it
    bool timedOut = false;
    std::string out, err;
    long peakKilobytes = 0;  // the child's largest resident set
};

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options);

}  // namespace quavers_test
