// A screen of the threaded runtime: it shows the graphics mode and
// delivers the keys, through the mailbox it shares with the show's thread.
// The Linux program's window and terminal and the Windows program's window
// implement it; the program picks one and its loop runs on the main thread.
#pragma once

#include <stdint.h>

#include "platform/runtime/mailbox.h"

namespace runtime {

class Screen {
public:
    explicit Screen(Mailbox& mailbox) : mailbox_(mailbox) {}
    virtual ~Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Main thread: the screen's loop, until Mailbox::ShowDone().
    virtual void Run() = 0;
    // Any thread (not a signal handler): Run looks at the mailbox soon.
    virtual void Wake() = 0;
    // From the signal thread: SIGWINCH, SIGTSTP or SIGCONT arrived.
    virtual void OnSignal(int) {}

protected:
    // The hand-off, for Run to call whenever it wakes: applies the mode the
    // show asked for and lets the show go on; in the graphics mode, takes
    // the newest frame into shown() and calls DrawFrame.
    void Service();

    // The graphics mode begins (nothing has been shown yet: hasFrame() is
    // false, so the picture is black).
    virtual void EnterGraphics() = 0;
    // The text mode is back: the screen gives up what it took.
    virtual void LeaveGraphics() = 0;
    // shown() holds a new frame.
    virtual void DrawFrame() = 0;

    Mailbox& mailbox() { return mailbox_; }
    const Snapshot& shown() const { return shown_; }
    bool hasFrame() const { return hasFrame_; }

private:
    Mailbox& mailbox_;
    uint8_t appliedMode_ = TextMode;
    Snapshot shown_{};
    bool hasFrame_ = false;
    uint64_t seen_ = 0;
};

}  // namespace runtime
