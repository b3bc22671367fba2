// Helpers for tests that drive programs: start one with a changed
// environment and its output in files, wait for it with a time limit, run
// a command and read its output, read a file, read its processor time. Every wait is bounded; a
// child still running at its limit is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace subprocess {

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

struct Options {
    std::vector<std::string> set;    // "NAME=value"
    std::vector<std::string> unset;  // "NAME"
    std::string stdoutPath;          // empty: inherit
    std::string stderrPath;
    int stdoutFd = -1;  // standard output, when no path is given
    int passFd = -1;    // kept open in the child as descriptor 3
};

inline pid_t Spawn(const std::vector<std::string>& argv, const Options& options = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    for (const std::string& pair : options.set) putenv(strdup(pair.c_str()));
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    if (!options.stdoutPath.empty()) {
        const int fd = open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
    }
    if (options.stdoutPath.empty() && options.stdoutFd >= 0) dup2(options.stdoutFd, STDOUT_FILENO);
    if (!options.stderrPath.empty()) {
        const int fd = open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
    }
    if (options.passFd >= 0 && options.passFd != 3) {
        dup2(options.passFd, 3);
        close(options.passFd);
    }
    // no controlling terminal: the program must not find one by accident
    setsid();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The exit code; 128 + n when killed by signal n; -1 when it was still
// running after seconds (it is killed then).
inline int Wait(pid_t pid, double seconds) {
    const double end = Now() + seconds;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -2;
        if (Now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        Pause(0.01);
    }
}

inline bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Runs a command to its end (at most seconds) and returns its standard
// output; code gets the exit code as Wait gives it.
inline std::string Run(const std::vector<std::string>& argv, double seconds, int* code = nullptr,
                       const Options& base = {}) {
    char path[] = "/tmp/quavers_run_XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    Options options = base;
    options.stdoutPath = path;
    const int result = Wait(Spawn(argv, options), seconds);
    if (code) *code = result;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    return text.str();
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

}  // namespace subprocess
