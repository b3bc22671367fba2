/*
 * Finds the pictures folder from the environment or user-dirs.dirs, names each picture by local
 * time to the millisecond, creates the file without overwriting, and writes PNGs on a worker
 * thread. Take copies the frame, looks the folder up and queues a Shot under mutex_, starting the
 * thread on the first accepted shot. Work writes each shot with the lock released, and the
 * destructor sets stop_ and joins once the queue is drained.
 */
#include "platform/linux/sdl/screenshots.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "platform/parts/write_all.h"
#include "media/picture_files.h"

namespace screenshots {

namespace {

std::string Value(const Lookup& lookup, const char* name) {
    const char* value = lookup(name);
    return value ? value : "";
}

// The value of a user-dirs.dirs line, "$HOME/..." (or an absolute path) in
// double quotes, as the shell that reads the file would see it.
std::string ShellValue(const std::string& text, const std::string& home) {
    std::string raw = text;
    // Only a leading quote is stripped, up to the next quote; with no closing quote the rest of
    // the line is kept.
    if (raw.size() >= 2 && raw.front() == '"') {
        const size_t close = raw.find('"', 1);
        raw = raw.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
        } else if (raw.compare(i, 5, "$HOME") == 0 && (i + 5 == raw.size() || raw[i + 5] == '/')) {
            out += home;
            i += 4;
        } else if (raw.compare(i, 7, "${HOME}") == 0) {
            out += home;
            i += 6;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// The settings file's text: only a regular file, at most MaxSettings bytes
// of it, opened without waiting (a FIFO or a device in its place is
// skipped, never read).
constexpr size_t MaxSettings = 64 * 1024;
std::string ReadSettings(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; the fstat check below then
    // refuses anything but a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat info {};
    std::string text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[4096];
        // want caps each read so text never passes MaxSettings; EINTR retries, while end of file
        // or any other error stops with what was read so far.
        while (text.size() < MaxSettings) {
            const size_t want = std::min(sizeof buffer, MaxSettings - text.size());
            const ssize_t n = read(fd, buffer, want);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return text;
}

std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

void Say(const std::string& line) {
    const std::string text = "quavers: " + line + "\n";
    // one write: the line stays whole beside other output
    WriteAll(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

std::string PicturesFolder(const Lookup& lookup) {
    const std::string fromEnvironment = Value(lookup, "XDG_PICTURES_DIR");
    if (!fromEnvironment.empty()) return fromEnvironment;
    const std::string home = Value(lookup, "HOME");
    std::string config = Value(lookup, "XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is replaced by HOME/.config; with neither, no folder is named and
    // CreateFile falls back to the current folder.
    if (config.empty() || config[0] != '/') {
        if (home.empty()) return "";
        config = home + "/.config";
    }
    std::istringstream file(ReadSettings(config + "/user-dirs.dirs"));
    std::string line, found;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        static constexpr char Key[] = "XDG_PICTURES_DIR=";
        if (line.compare(start, sizeof Key - 1, Key) != 0) continue;
        std::string value = line.substr(start + sizeof Key - 1);
        // Trailing blanks and a CR are trimmed so the closing quote is last, also in CRLF files.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        found = ShellValue(value, home);  // the last line wins, as in the shell
    }
    return found;
}

std::string FileName(const struct tm& local, int milliseconds) {
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0: tm_year 124 and tm_mon 1 print as 2024 and 02.
    snprintf(name, sizeof name, "quavers-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    return name;
}

std::string CreateFile(const std::string& folder, const std::string& name, std::string& error) {
    // The name must end in .png; its last four characters are dropped so the -N suffix goes before
    // the extension.
    const std::string stem = name.substr(0, name.size() - 4);  // without .png
    // what each folder said, for the one line when neither would do
    std::string reasons;
    for (const std::string& where : {folder, CurrentFolder()}) {
        if (where.empty()) continue;
        std::string reason = where + ": every name for " + name + " is taken";
        // n = 1 tries the plain name, then -2 up to -1000; O_EXCL makes each try atomic, so an
        // existing file is never opened.
        for (int n = 1; n <= 1000; ++n) {
            // appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about
            // an overlap in "-" + std::to_string(n) that cannot happen
            std::string path = where + "/" + stem;
            if (n > 1) {
                path += '-';
                path += std::to_string(n);
            }
            path += ".png";
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                close(fd);
                return path;
            }
            // Any error but EEXIST (missing folder, a file in its place, no permission) ends this
            // folder with that reason.
            if (errno == EEXIST) continue;
            reason = path + ": " + strerror(errno);
            break;
        }
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    error = reasons;
    return "";
}

Writer::Writer(Lookup lookup) : lookup_(std::move(lookup)) {}

Writer::~Writer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    waiting_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Writer::Take(const uint8_t* frame, const uint8_t (*palette)[3]) {
    auto shot = std::make_unique<Shot>();
    clock_gettime(CLOCK_REALTIME, &shot->taken);
    memcpy(shot->frame, frame, sizeof shot->frame);
    memcpy(shot->palette, palette, sizeof shot->palette);
    shot->folder = PicturesFolder(lookup_);
    std::lock_guard<std::mutex> lock(mutex_);
    // At most eight shots wait; the one Work is writing has already been popped and is not
    // counted.
    if (shots_.size() >= 8) {
        Say("screenshot not taken: " + std::to_string(shots_.size()) + " are still being written");
        return;
    }
    shots_.push_back(std::move(shot));
    // Started lazily and under the lock, so at most one worker thread exists.
    if (!thread_.joinable()) thread_ = std::thread(&Writer::Work, this);
    waiting_.notify_one();
}

void Writer::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        waiting_.wait(lock, [&] { return stop_ || !shots_.empty(); });
        // The queue is empty here only when stop_ is set, so stopping with shots queued still
        // writes them first.
        if (shots_.empty()) return;
        std::unique_ptr<Shot> shot = std::move(shots_.front());
        shots_.pop_front();
        // Unlocked while writing so Take never waits for a PNG.
        lock.unlock();
        Write(*shot);
        lock.lock();
    }
}

void Writer::Write(const Shot& shot) {
    struct tm local {};
    localtime_r(&shot.taken.tv_sec, &local);
    // tv_nsec / 1000000 is 0..999, e.g. 7500000 ns gives 7 and the name part -007.
    const std::string name = FileName(local, static_cast<int>(shot.taken.tv_nsec / 1000000));
    std::string error;
    const std::string path = CreateFile(shot.folder, name, error);
    if (path.empty()) {
        Say("screenshot not written: " + error);
        return;
    }
    // the picture at 4:3 with square pixels, each frame pixel a 5 x 6 block,
    // as the render tool's pictures
    if (!pictures::WriteFramePng(path, shot.frame, shot.palette, pictures::DefaultPngSize, error)) {
        // The created file is removed so a failed write leaves nothing behind.
        unlink(path.c_str());
        Say("screenshot not written: " + path + ": " + error);
        return;
    }
    Say("screenshot written to " + path);
}

}  // namespace screenshots
