// Screenshots of the window: the frame on screen as an indexed PNG (the
// show's palette) at 4:3, 1600 x 1200, each frame pixel a 5 x 6 block, in
// the pictures folder,
// written on a thread of their own so that the show's pace never notices.
#pragma once

#include <stdint.h>
#include <time.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/frame.h"

namespace screenshots {

// Looks an environment variable up (getenv); null when unset.
using Lookup = std::function<const char*(const char*)>;

// The pictures folder as the desktop names it: XDG_PICTURES_DIR from the
// environment, else its line in $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), "$HOME/..." expanded; empty when neither names one. The file
// is read only when it is a regular file, and its first 64 KiB only, so
// the lookup never waits and stays small.
std::string PicturesFolder(const Lookup& lookup);

// quavers-YYYYMMDD-HHMMSS-NNN.png for a local time and its milliseconds.
std::string FileName(const struct tm& local, int milliseconds);

// Creates a new, empty file for the picture: name in folder, else, when
// that folder is empty, missing or refuses it, in the current folder. A
// name already taken gets -2, -3... before .png; nothing is overwritten.
// The path made, or empty with the reason in error.
std::string CreateFile(const std::string& folder, const std::string& name, std::string& error);

// Takes screenshots and writes them, one line each on standard error.
class Writer {
public:
    explicit Writer(Lookup lookup);
    ~Writer();  // writes what was taken, then returns
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Copies the 320 x 200 frame and its 6-bit palette, stamped with the
    // time now, and looks the pictures folder up; the file is written
    // later on the writer's thread.
    void Take(const uint8_t* frame, const uint8_t (*palette)[3]);

private:
    struct Shot {
        uint8_t frame[FrameBytes];
        uint8_t palette[256][3];
        struct timespec taken;
        std::string folder;
    };
    void Work();
    void Write(const Shot& shot);

    Lookup lookup_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::unique_ptr<Shot>> shots_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace screenshots
