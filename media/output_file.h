// An output of the render tool, written so that nothing the user owns is
// lost: a regular file (or a name not taken yet) is written to a temporary
// file beside it, created exclusively with the process umask's mode, and
// renamed over the name only when complete; a failure or an interruption
// removes the temporary file and leaves the old one as it was. A device, a
// FIFO or a socket is written straight and never removed. A symbolic link
// is followed: the file it leads to is replaced and the link kept.
#pragma once

#include <sys/types.h>

#include <string>

namespace pictures {

// Where a path leads, to tell two outputs on one file apart: an existing
// file by its device and inode, a new one by its resolved name.
struct OutputPlace {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;  // absolute, links followed; empty when unknown
};

OutputPlace PlaceOf(const std::string& path);
bool SamePlace(const OutputPlace& a, const OutputPlace& b);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // Checks that path can take the output and opens what will be written:
    // false with a one-line reason naming path in error, and nothing left.
    bool Open(const std::string& path, std::string& error);
    // Standard output ("-"): a copy of descriptor 1, written straight and
    // never removed. false with the reason in error.
    bool OpenStandardOutput(std::string& error);
    // The open descriptor (-1 once released or closed).
    int Descriptor() const { return fd_; }
    // Hands the descriptor over to a library that closes it itself.
    int Release();
    // The name to write when a library opens the file itself: the
    // temporary file, or the target written straight.
    const std::string& WriteName() const { return writeName_; }
    // True when the output replaces a regular file by renaming.
    bool Replaces() const { return temporary_; }
    // Closes (when still held) and puts the complete file in place.
    bool Commit(std::string& error);
    // Closes (when still held) and removes the temporary file, if any; a
    // target written straight is left as it is.
    void Discard();

private:
    std::string path_;       // as given, for messages
    std::string target_;     // the name replaced: path_, or where its links lead
    std::string writeName_;  // the temporary file, or target_
    int fd_ = -1;
    bool temporary_ = false;
};

// A temporary file beside target (same folder), created exclusively with
// mode 0666 less the umask: its descriptor, name set; -1 with errno set.
int CreateBeside(const std::string& target, std::string& name);

// Writes every byte to fd; false with errno set on the first failure. A
// write that a signal breaks (EINTR) is tried again unless stopAsked says
// the run is to stop (no stopAsked: never tried again). The pieces are no
// longer than a pipe takes at once, so that a signal finds a write to a
// FIFO nobody reads waiting with nothing written, never cut short and
// then waiting again.
bool WriteEvery(int fd, const void* data, size_t count, bool (*stopAsked)() = nullptr);

}  // namespace pictures
