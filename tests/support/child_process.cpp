/*
 * Runs a program to its end within a time limit, as a user would from the caller's terminal: its
 * standard output and error go to two fixed files in the capture directory, which are read back
 * once the wait ends.
 */
#include "tests/support/child_process.h"

#include "tests/support/files.h"

namespace quavers_test {

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildResult result;
    SpawnOptions spawn;
    spawn.set = options.environment;
    spawn.stdoutPath = options.captureDirectory + "/child_stdout";
    spawn.stderrPath = options.captureDirectory + "/child_stderr";
    spawn.standardOutput = options.standardOutput;
    spawn.workingDirectory = options.workingDirectory;
    spawn.umask = static_cast<int>(options.umask);
    spawn.detached = false;  // as a user runs it, from the caller's terminal
    const pid_t pid = Spawn(argv, spawn);
    // A failed start returns the default result: exit code -1, with nothing read.
    if (pid < 0) return result;
    const Ended ended = WaitFor(pid, options.timeoutSeconds);
    result.exitCode = ended.exitCode;
    result.timedOut = ended.timedOut;
    result.peakKilobytes = ended.peakKilobytes;
    result.out = ReadWholeFile(spawn.stdoutPath);
    result.err = ReadWholeFile(spawn.stderrPath);
    return result;
}

}  // namespace quavers_test
