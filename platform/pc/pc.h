// The emulated PC: the one binding of the show's platform operations
// (platform/display.h, platform/keyboard_ticks.h, platform/heap.h) outside
// DOS. It keeps the machine the show runs on: the video mode, the DAC, the
// display memory and the 80 x 25 text screen (pc_display.h), the heap of
// conventional memory with its run-time error 203, the timer ticks behind
// the frame step and whether the keyboard routine is installed. The hosts
// that run the show on it (headless, web, the threaded runtime) bring a
// pc::Binding: what differs between them, that is how time passes, how the
// retrace beat is waited for, what a presented frame or a written line
// becomes, and how the process ends when the heap runs out.
//
// Who calls what, and when:
// - The host powers the PC on (PowerOn) with its machine and its Binding, once
//   before each run of the program (RunProgram), on the program's thread.
// - The program calls the platform operations on that thread; each does
//   its part on the machine here, then tells the host through its Binding.
// - The host's own loop reads the machine (display, palette, text screen)
//   only between operations, on the same thread; a host whose screen runs
//   on another thread copies what it needs in its Binding's calls.
// - Key bytes reach the key table (KeyboardByte) from the host directly;
//   the PC only says, through Binding::FrameStarting, when a frame takes its
//   step, which is when bytes held back for a key batch may arrive.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/pc/pc_display.h"

namespace pc {

// Conventional memory: what DOS can give the program's heap at most.
constexpr uint32_t ConventionalMemoryBytes = 640u * 1024u;

// Every operation the program called, in order, for a host that records
// them (PowerOn's trace).
enum class Call : uint8_t {
    GetMem,
    FreeMem,
    SetVideoMode,
    SetDacEntry,
    WaitVerticalRetrace,
    PresentFrame,
    ClearFrame,
    WriteTextLine,
    SetCellAttribute,
    InstallKeyboardHandler,
    RestoreKeyboardHandler,
    ResetTickStep,
    TakeTickStep,
    RunError,
};
struct Event {
    Call call;
    uint32_t a = 0, b = 0, c = 0, d = 0;  // the call's arguments (or result)
};

// The machine: its display (videoMode, palette, display, text) and the rest.
struct Machine : pc::Display {
    bool keyboardInstalled = false;
    uint32_t framesStepped = 0;  // frames that have taken their step
    uint32_t framesPresented = 0;
    // Bytes the heap can give out, in 16-byte paragraphs as DOS does; at
    // most ConventionalMemoryBytes.
    uint32_t heapBytes = ConventionalMemoryBytes;
    // Where the operations are recorded; null: nowhere.
    std::vector<Event>* trace = nullptr;
};

// What a host brings. Every call comes on the program's thread, after the
// machine has done its part of the operation.
class Binding {
public:
    virtual ~Binding() = default;

    // WaitVerticalRetrace: returns when the next retrace beat begins.
    virtual void WaitForRetrace() = 0;
    // The timer ticks fallen so far on the host's clock, a free-running
    // count (pc_clocks.h); the frame step claims the ones since the last
    // claim.
    virtual uint64_t Ticks() = 0;
    // A frame is about to take its step (framesStepped counts it already;
    // Ticks is read next): the last frame's read of the key table is over.
    virtual void FrameStarting() {}
    // The step a frame took.
    virtual void StepTaken(uint8_t) {}
    // ResetTickStep restarted the count (Ticks was read).
    virtual void TicksRestarted() {}

    // The mode was set (the machine's display, DAC and text screen at the
    // mode's defaults).
    virtual void ModeSet(uint8_t) {}
    // A DAC entry changed.
    virtual void DacEntrySet(uint8_t) {}
    // The frame is the display memory now (framesPresented counts it).
    virtual void FramePresented() {}
    // A line went to standard output (and, in the text mode, onto the text
    // screen): text, NUL-ended, without its CR LF.
    virtual void TextWritten(const char*) {}
    virtual void CellAttributeSet(uint8_t, uint8_t, uint8_t) {}
    // The keyboard routine was installed (true) or the system's restored.
    virtual void KeyboardInstalled(bool) {}

    // The heap ran out: writes line (count bytes, CR LF included) to
    // standard output and ends the program with exit code 203; does not
    // return.
    [[noreturn]] virtual void Halt(const char* line, size_t count) = 0;
};

// Powers machine on for host, as the program finds the PC: the text mode
// with its colours, a blank screen, black display memory, an empty heap,
// no keyboard routine, no ticks. machine.heapBytes and machine.trace are
// the caller's and stay. machine and host are used until the next PowerOn.
void PowerOn(Machine& machine, Binding& host);

}  // namespace pc
