#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/files.h"

namespace quavers_test {

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildResult result;
    const std::string outPath = options.captureDirectory + "/child_stdout";
    const std::string errPath = options.captureDirectory + "/child_stderr";
    int pipeEnds[2] = {-1, -1};
    if (options.standardOutput == StandardOutput::NoReader && pipe(pipeEnds) != 0) return result;
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        // the child
        umask(options.umask);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0) _exit(125);
        close(err);
        int out = -1;
        switch (options.standardOutput) {
        case StandardOutput::Captured: out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
        case StandardOutput::Closed: break;
        case StandardOutput::NoReader:
            close(pipeEnds[0]);
            out = pipeEnds[1];
            break;
        case StandardOutput::Full: out = open("/dev/full", O_WRONLY); break;
        }
        if (out >= 0) {
            if (dup2(out, 1) < 0) _exit(125);
            if (out != 1) close(out);
        } else if (options.standardOutput != StandardOutput::Closed) {
            _exit(125);
        } else {
            close(1);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(125);
        for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    if (pipeEnds[0] >= 0) {
        // the reader is gone before the program writes anything
        close(pipeEnds[0]);
        close(pipeEnds[1]);
    }
    int status = 0;
    rusage usage{};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!result.timedOut && now.tv_sec - start.tv_sec >= options.timeoutSeconds) {
            kill(pid, SIGKILL);
            result.timedOut = true;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peakKilobytes = usage.ru_maxrss;
    result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}

}  // namespace quavers_test
