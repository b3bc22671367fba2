// Putting the program's own terminal back: at the end of the show, on a
// stop, and when the process ends by a signal whose default ends it (a
// crash, SIGQUIT...). What a fatal signal's handler needs is kept ready
// before the terminal changes; the handler writes it without waiting,
// then lets the signal end the process as it would have. A restore and
// the screen's writes never cross: once a restore has begun nothing more
// of the show is written, and a restore waits for a write under way.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

namespace terminal {

// The bytes that put the terminal back, with and without the kitty
// keyboard protocol pushed: kept for the handler.
void KeepRestore(const std::string& plain, const std::string& kitty);
// The bytes that take a picture in pixels away, written first (empty: none).
void KeepPictureClear(const std::string& clear);

// The fatal signals' handlers, in place from Arm (the terminal is about to
// change) until Disarm (it is back).
class FatalSignals {
public:
    FatalSignals();  // the signals to take over, chosen once
    // From now on a restore puts back saved on fd; false when the process
    // is ending and the terminal must not be taken.
    bool Arm(int fd, const termios& saved);
    void Disarm();

private:
    std::vector<int> fatal_;                  // the signals whose handler restores the terminal
    std::vector<struct sigaction> previous_;  // their actions before
    bool armed_ = false;
};

// The kitty keyboard protocol was pushed: a restore pops it (only while a
// restore is armed; one that has begun is not changed).
void KittyPushed();

// Puts the terminal back without waiting on its output: typed input is
// dropped until the terminal stops typing (a third of a second at most,
// so that a burst of signal characters cannot make the kernel discard the
// restoring bytes), the picture still queued is discarded, a CAN and an
// ST end a sequence cut short, and the restoring bytes go only as far as
// the terminal takes them. The first caller restores; any other, from any thread or
// handler, returns only once that restore is complete. final: the process
// ends after it, and the terminal is never taken again. Async-signal-safe.
void RestoreWithoutWaiting(bool final);

// Stops restoring without writing (the shell has the terminal again, with
// its own settings); waits for a restore under way.
void ForgetRestore();

// The screen's writes: BeginWrite is false once a restore has begun (or
// none is armed), and then nothing may be written; else EndWrite follows.
bool BeginWrite();
void EndWrite();

}  // namespace terminal
