// The DOS binding of the show's platform operations (platform/display.h,
// platform/keyboard_ticks.h, platform/heap.h), for QUAVERS.COM in real mode
// on an 80386 or later, through DOS, the BIOS and the VGA's ports
// (dos_machine.h).
//
// Included once by each program, after dos_machine.h and after the program
// has defined its two hooks (inline, so that the show's own build has no
// trace of them):
//   void ProgramFramePresented(uint32_t bytes);  at the end of each
//                                  PresentFrame, with the bytes it copied
//   void ProgramStepTaken(uint8_t& ticks);  in TakeTickStep, with the ticks
//                                  just read (which it may change)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/driver.h"
#include "platform/display.h"
#include "platform/dos/dos_machine.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"

namespace {

uint16_t savedVectorOffset;
uint16_t savedVectorSegment;
uint8_t minimumStep;

}  // namespace

extern "C" void KeyboardEntry();

// ---- heap -------------------------------------------------------------------

// Each block is a DOS memory block (function 0x48) of whole paragraphs. The
// location of a run-time error is the code segment and the offset just past
// the call that asked for the block.
__attribute__((noinline)) void* GetMem(uint16_t bytes) {
    uint16_t ax = 0x4800;
    uint16_t bx = static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15u) >> 4);
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %2" : "+a"(ax), "+b"(bx), "=q"(failed) : : "cc", "memory");
    if (failed) {
        const uint32_t returnAddress = reinterpret_cast<uint32_t>(__builtin_return_address(0));
        char line[RunErrorLineSize];
        const size_t length = FormatRunError(line, 203, CodeSegment(), static_cast<uint16_t>(returnAddress));
        WriteOut(line, static_cast<uint16_t>(length));
        Exit(203);
    }
    return AtLinear<void>(static_cast<uint32_t>(ax) << 4);
}

// DOS function 0x49 with ES = the block's segment.
void FreeMem(void* block, uint16_t) {
    uint16_t ax = 0x4900;
    const uint16_t segment = static_cast<uint16_t>(LinearOf(block) >> 4);
    asm volatile("push %%es\n\tmov %w1, %%es\n\tint $0x21\n\tpop %%es" : "+a"(ax) : "r"(segment) : "cc", "memory");
}

// ---- display ------------------------------------------------------------------

// BIOS video service, function 0. Some BIOSes do not keep EBP or the upper
// halves of the other registers, so all are given up or saved.
void SetVideoMode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("push %%ebp\n\tint $0x10\n\tpop %%ebp"
                 : "+a"(ax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    OutByte(0x3C8, index);
    OutByte(0x3C9, red);
    OutByte(0x3C9, green);
    OutByte(0x3C9, blue);
}

// Input status register 1, bit 3: a vertical retrace is in progress. Let a
// retrace in progress end, then wait for the next to begin.
void WaitVerticalRetrace() {
    while (InByte(0x3DA) & 0x08) {
    }
    while (!(InByte(0x3DA) & 0x08)) {
    }
}

// 32-bit words from the frame to A000, ascending: only the rows the frame
// cycle draws into (DrawnTop..DrawnBottom), the others being 0 in the frame
// and black on the screen since the mode was set. Fewer bytes over the bus.
constexpr uint16_t DrawnStart = DrawnTop * FrameWidth;
constexpr uint16_t DrawnBytes = (DrawnBottom + 1 - DrawnTop) * FrameWidth;
static_assert(DrawnBytes % 4 == 0, "whole 32-bit words");

void PresentFrame(const uint8_t* frame) {
    uint32_t source = reinterpret_cast<uint32_t>(frame) + DrawnStart;
    uint32_t destination = DrawnStart;
    uint32_t count = DrawnBytes / 4;
    asm volatile("push %%es\n\tmov %w3, %%es\n\trep movsl (%%esi), %%es:(%%edi)\n\tpop %%es"
                 : "+S"(source), "+D"(destination), "+c"(count)
                 : "r"(GraphicsSegment)
                 : "memory");
    ProgramFramePresented(DrawnBytes);
}

// 32-bit zero words into the frame, ascending: all 16000 the first time,
// then only the drawn rows (nothing writes to the others).
static bool frameCleared = false;

void ClearFrame(uint8_t* frame) {
    uint32_t destination = reinterpret_cast<uint32_t>(frame);
    uint32_t count = FrameBytes / 4;
    if (frameCleared) {
        destination += DrawnStart;
        count = DrawnBytes / 4;
    }
    frameCleared = true;
    asm volatile("rep stosl %%eax, %%es:(%%edi)" : "+D"(destination), "+c"(count) : "a"(0u) : "memory");
}

void WriteTextLine(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    WriteOut(text, length);
    WriteOut("\r\n", 2);
}

void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute) {
    volatile uint8_t* cells = AtLinear<volatile uint8_t>(static_cast<uint32_t>(TextSegment) << 4);
    cells[2u * (80u * row + column) + 1u] = attribute;
}

// ---- keyboard and ticks ---------------------------------------------------------

// Called by KeyboardEntry with DS = ES = SS = the program's segment and
// interrupts off: take the byte, acknowledge it to the keyboard interface
// and the interrupt to the interrupt controller, then update the table.
extern "C" void KeyboardInterruptBody() {
    const uint8_t code = InByte(0x60);
    const uint8_t control = InByte(0x61);
    OutByte(0x61, static_cast<uint8_t>(control | 0x80));
    OutByte(0x61, control);
    OutByte(0x20, 0x20);
    KeyboardByte(code);
}

// DOS functions 0x35 (ES:BX = the vector) and 0x25 (DS:DX becomes it).
void InstallKeyboardHandler() {
    uint16_t ax = 0x3509;
    uint16_t offset;
    uint16_t segment;
    asm volatile("push %%es\n\tint $0x21\n\tmov %%es, %w2\n\tpop %%es"
                 : "+a"(ax), "=b"(offset), "=r"(segment)
                 :
                 : "cc", "memory");
    savedVectorOffset = offset;
    savedVectorSegment = segment;
    ax = 0x2509;
    const uint16_t entry = static_cast<uint16_t>(reinterpret_cast<uint32_t>(&KeyboardEntry));
    asm volatile("int $0x21" : "+a"(ax) : "d"(entry) : "cc", "memory");
}

void RestoreKeyboardHandler() {
    uint16_t ax = 0x2509;
    asm volatile("push %%ds\n\tmov %w1, %%ds\n\tint $0x21\n\tpop %%ds"
                 : "+a"(ax)
                 : "r"(savedVectorSegment), "d"(savedVectorOffset)
                 : "cc", "memory");
}

void ResetTickStep(uint8_t minimum) {
    minimumStep = minimum;
    asm volatile("push %%fs\n\tmov %w0, %%fs\n\tmovb $0, %%fs:%c1\n\tpop %%fs"
                 :
                 : "r"(BiosDataSegment), "i"(TickCountOffset)
                 : "memory");
}

// The read and the restart of the tick byte happen with interrupts held
// off, so a timer tick lands either before the read or after the restart.
uint8_t TakeTickStep() {
    uint8_t ticks;
    asm volatile(
        "push %%fs\n\t"
        "mov %w1, %%fs\n\t"
        "pushfl\n\t"
        "cli\n\t"
        "movb %%fs:%c2, %0\n\t"
        "movb $0, %%fs:%c2\n\t"
        "popfl\n\t"
        "pop %%fs"
        : "=&q"(ticks)
        : "r"(BiosDataSegment), "i"(TickCountOffset)
        : "memory");
    ProgramStepTaken(ticks);
    return static_cast<uint8_t>(minimumStep + ticks);
}
