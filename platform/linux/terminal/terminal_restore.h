// Putting the program's own terminal back when the process ends by a
// signal whose default ends it (a crash, SIGQUIT...): what a fatal
// signal's handler needs is kept ready before the terminal changes, and
// the handler writes it without waiting, then lets the signal end the
// process as it would have.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

namespace terminal {

// The bytes that put the terminal back, with and without the kitty
// keyboard protocol pushed (a CAN first cuts short any sequence that a
// frame was writing), and the settings: kept for the handler.
void KeepRestore(const std::string& plain, const std::string& kitty);
// The bytes that take a picture in pixels away, written first (empty: none).
void KeepPictureClear(const std::string& clear);

// The terminal's settings were changed: from now until Disarm a fatal
// signal (and RestoreWithoutWaiting) puts back saved on fd.
class FatalSignals {
public:
    FatalSignals();  // the signals to take over, chosen once
    void Arm(int fd, const termios& saved, bool kitty);
    void Disarm();

private:
    std::vector<int> fatal_;                  // the signals whose handler restores the terminal
    std::vector<struct sigaction> previous_;  // their actions before
    bool armed_ = false;
};

// Puts the terminal back without waiting on it: the picture still queued
// is discarded, a CAN ends a sequence cut short, the restoring bytes go
// only as far as the terminal takes them, and typed input is dropped; later
// calls do nothing until the next Arm. Async-signal-safe.
void RestoreWithoutWaiting();

// The restore that follows pops the kitty keyboard protocol (kitty) or
// not, on the terminal and with the settings of the latest Arm.
void ChooseRestore(bool kitty);

// Stops restoring (the shell has the terminal again, with its own settings).
void ForgetRestore();

}  // namespace terminal
