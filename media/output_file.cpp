#include "media/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/command_line/quoted.h"

namespace pictures {

using command_line::QuotedPath;
namespace {

// The folder part of a name ("." for a bare name) and the last part.
void Split(const std::string& path, std::string& folder, std::string& base) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        // assigned as one character: GCC 12 at -O2 warns (-Wrestrict, a
        // false alarm) about copying a string literal in here
        folder.assign(1, '.');
        base = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

std::string Resolved(const std::string& path) {
    char* full = realpath(path.c_str(), nullptr);
    if (!full) return "";
    std::string text = full;
    free(full);
    return text;
}

}  // namespace

OutputPlace PlaceOf(const std::string& path) {
    OutputPlace place;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        place.exists = true;
        place.device = info.st_dev;
        place.inode = info.st_ino;
        place.resolved = Resolved(path);
        return place;
    }
    std::string folder, base;
    Split(path, folder, base);
    const std::string resolvedFolder = Resolved(folder);
    if (!resolvedFolder.empty() && !base.empty())
        place.resolved = resolvedFolder == "/" ? "/" + base : resolvedFolder + "/" + base;
    return place;
}

bool SamePlace(const OutputPlace& a, const OutputPlace& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return !a.resolved.empty() && a.resolved == b.resolved;
}

int CreateBeside(const std::string& target, std::string& name) {
    std::string folder, base;
    Split(target, folder, base);
    // short enough for any file system's longest name
    if (base.size() > 200) base.resize(200);
    const std::string prefix = (folder == "/" ? "/" : folder + "/") + "." + base + ".part-";
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(getpid()) << 32;
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull + ++counter;
        std::string candidate = prefix;
        uint64_t bits = seed >> 16;
        for (int i = 0; i < 8; ++i, bits /= 36) candidate += Letters[bits % 36];
        // exclusive: never a file that is already there, nor through a link
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    target_ = path;
    auto fail = [&](const std::string& why) {
        error = "cannot write " + QuotedPath(path) + ": " + why;
        Discard();
        return false;
    };
    struct stat info;
    if (path.empty()) return fail(strerror(ENOENT));
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // the file the link leads to is written; the link stays as it is
        target_ = Resolved(path);
        if (target_.empty())
            return fail(errno == ENOENT ? "a symbolic link to a missing file" : std::string(strerror(errno)));
    }
    bool replacing = false;
    if (stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return fail(strerror(EISDIR));
        if (!S_ISREG(info.st_mode)) {
            // a device, a FIFO, a socket: written straight, never removed
            fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) return fail(strerror(errno));
            writeName_ = target_;
            return true;
        }
        // the file would be replaced: it must be one the user may write
        if (access(target_.c_str(), W_OK) != 0) return fail(strerror(errno));
        replacing = true;
    } else if (errno != ENOENT) {
        return fail(strerror(errno));
    }
    fd_ = CreateBeside(target_, writeName_);
    if (fd_ < 0) return fail(strerror(errno));
    temporary_ = true;
    if (replacing) {
        // the replacement keeps the old file's permissions and, where
        // allowed, its owner
        if (fchmod(fd_, info.st_mode & 07777) != 0) return fail(strerror(errno));
        if (fchown(fd_, info.st_uid, info.st_gid) != 0) {
            // not allowed for another's file: the replacement is ours
        }
    }
    return true;
}

bool OutputFile::OpenStandardOutput(std::string& error) {
    Discard();
    // assigned as one character, as in Split: GCC 12 at -O3 warns
    // (-Wrestrict, a false alarm) about copying a one-letter literal in here
    path_.assign(1, '-');
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
        error = std::string("cannot write to standard output: ") + strerror(errno);
        return false;
    }
    return true;
}

int OutputFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool OutputFile::Commit(std::string& error) {
    if (fd_ >= 0) {
        const int closed = close(fd_);
        fd_ = -1;
        if (closed != 0 && errno != EINTR) {
            error = "cannot write " + QuotedPath(path_) + ": " + strerror(errno);
            Discard();
            return false;
        }
    }
    if (temporary_) {
        if (rename(writeName_.c_str(), target_.c_str()) != 0) {
            error = "cannot write " + QuotedPath(path_) + ": " + strerror(errno);
            Discard();
            return false;
        }
        temporary_ = false;
    }
    writeName_.clear();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (temporary_) unlink(writeName_.c_str());
    temporary_ = false;
    writeName_.clear();
}

}  // namespace pictures
