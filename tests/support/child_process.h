// A program run as a user runs it, bounded in time: its exit code, what it
// wrote to standard output and standard error, and its peak memory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quavers_test {

// What the program's standard output is.
enum class StandardOutput : unsigned char {
    Captured,  // a file, read back into ChildResult::out
    Closed,    // descriptor 1 not open at all
    NoReader,  // a pipe whose reading end is already closed
    Full,      // /dev/full: every write fails for want of space
};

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
