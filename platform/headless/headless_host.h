// The headless host: the show run on the emulated PC (platform/pc/pc.h),
// with no screen, no keyboard and no clock. Deterministic: the ticks before each
// frame come from a script, Esc is held from a chosen frame on, the retrace
// wait returns at once, and every presented frame is handed to a callback.
// The palette, the video mode, the display memory and the 80 x 25 text
// screen are modelled, so the farewell can be read back cell by cell.
//
// One run at a time per process (the program itself is single-instance).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "driver/board.h"
#include "platform/pc/pc.h"

namespace headless {

// What the headless machine looks like to the program.
struct Script {
    // ticks[n - 1]: the timer ticks that pass before frame n takes its step;
    // frames past the end of the list see none.
    std::vector<uint32_t> ticks;
    // Esc goes down when frame escFrame (counted from 1) takes its step and
    // stays down, so exactly escFrame frames are shown. 0: when the last
    // listed frame takes its step (at the first frame for an empty list).
    uint32_t escFrame = 0;
    // Bytes the heap can give out, in 16-byte paragraphs as DOS does.
    uint32_t heapBytes = pc::ConventionalMemoryBytes;
    // The board the show advertises.
    BoardTexts board = DefaultBoard;
};

// Everything the program did, in order.
using pc::Call;
using pc::Event;

// The PC (the display: videoMode, palette, display, text; the keyboard and
// the frame counts: pc::Machine) and what the run wrote and ended with.
struct Machine : pc::Machine {
    std::string standardOutput;  // every byte written to handle 1
    std::vector<Event> events;
    int exitCode = -1;
};

// Hooks; either may be null.
struct Hooks {
    // After each PresentFrame: the frame as shown and the palette in force.
    void (*present)(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t frameNumber, void* user) = nullptr;
    // Bytes as they reach standard output (the farewell, a run-time error).
    void (*output)(const char* bytes, size_t count, void* user) = nullptr;
    void* user = nullptr;
    // false: the machine keeps no event log (for long replays and the
    // benchmark, where it would only grow).
    bool logEvents = true;
};

// Runs the whole program once from a cleared state and returns its exit
// code: 0 after Esc, 203 when a start-up allocation fails. The machine it
// ran on stays readable through LastMachine() until the next run.
int Run(const Script& script, const Hooks& hooks = {});
const Machine& LastMachine();

// For tests of single operations: a cleared program state and a fresh
// machine and heap for script, as Run starts with, but no program is run;
// the caller then calls StartUp, InitAngleTables, the display and keyboard
// operations and so on against the model, which LastMachine() shows. script
// must outlive those calls. A heap request that cannot be met aborts the
// process, since there is no run to stop.
void Prepare(const Script& script, const Hooks& hooks = {});

// "N,N*K,...": one entry per frame, N*K standing for K entries of N.
// Returns false with a reason in error for anything else.
bool ParseTickList(const char* text, std::vector<uint32_t>& ticks, std::string& error);

// The ticks of a PC that fits every frame into one refresh: frame n begins
// at retrace n - 1 (the VGA's 25.175 MHz / (800 x 449) = 70.086 Hz) and
// ticks fall every 65536 / 1193182 s on a clock that starts with the
// program's tick restart. As many frames as begin within seconds.
std::vector<uint32_t> RealtimeTicks(double seconds);

}  // namespace headless
