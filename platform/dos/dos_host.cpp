// The DOS host: display, keyboard, tick and heap services of the PC, for
// QUAVERS.COM in real mode on an 80386 or later.
//
// The program runs in one 64 KB segment (CS = DS = ES = SS) whose data
// segment registers carry a 4 GB limit (set up by crt0.S). Code is compiled
// for 16-bit mode with 32-bit pointers, so an ordinary pointer is a 32-bit
// offset from DS: a linear address L is the pointer L - 16 * DS, wrapping
// modulo 2^32. The heap blocks from DOS, the text screen and the BIOS data
// are all reached that way, by plain C++.
#include <stddef.h>
#include <stdint.h>

#include "driver/driver.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"

namespace {

inline uint8_t InByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void OutByte(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline uint16_t DataSegment() {
    uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

inline uint16_t CodeSegment() {
    uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

template <class T>
T* AtLinear(uint32_t linear) {
    return reinterpret_cast<T*>(linear - static_cast<uint32_t>(DataSegment()) * 16u);
}

inline uint32_t LinearOf(const void* pointer) {
    return reinterpret_cast<uint32_t>(pointer) + static_cast<uint32_t>(DataSegment()) * 16u;
}

// DOS function 0x40 on handle 1; a failed write is not reported.
void WriteOut(const char* bytes, uint16_t count) {
    uint16_t ax = 0x4000;
    const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uint32_t>(bytes));
    asm volatile("int $0x21" : "+a"(ax) : "b"(static_cast<uint16_t>(1)), "c"(count), "d"(offset) : "cc", "memory");
}

[[noreturn]] void Exit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00u | code)) : "memory");
    __builtin_unreachable();
}

constexpr uint16_t TextSegment = 0xB800;
constexpr uint16_t GraphicsSegment = 0xA000;
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t TickCountOffset = 0x006C;

uint16_t savedVectorOffset;
uint16_t savedVectorSegment;
uint8_t minimumStep;

#ifdef QUAVERS_DOS_BENCH
// The benchmark build (QUAVERSB.COM): once 182 timer ticks (10 s) have
// passed, the frame cycle finds Esc held; after the farewell the program
// writes how many frames it showed in how many ticks.
constexpr uint32_t BenchTicks = 182;
uint32_t benchFrames;
uint32_t benchTicks;

char* Decimal(char* out, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}
#endif

#ifdef QUAVERS_DOS_TRACE
// The trace build (QUAVERST.COM), the measurement behind the cost model
// (bench/cost_model.sh): every frame takes the same step of 3, so the show runs
// the same frames on any machine. After TraceWarmFrames untraced frames
// (every turn has been seen once) the next TraceFrames frames run with the
// trap flag set, and TraceStepEntry counts each instruction by its offset;
// the counts and the bytes presented go to the file TRACE.BIN at the end.
constexpr uint32_t TraceWarmFrames = 128;
constexpr uint32_t TraceFrames = 32;
constexpr uint8_t TraceTicks = 2;
constexpr uint32_t TraceOffsets = 0x8000;  // counts kept for offsets 0..7FFF
uint32_t traceFrame;
uint32_t traceDisplayBytes;
uint16_t traceSavedOffset, traceSavedSegment;
uint16_t traceBlockSegment;
#endif

}  // namespace

extern "C" void KeyboardEntry();
#ifdef QUAVERS_DOS_TRACE
extern "C" void TraceStepEntry();
extern "C" uint32_t* traceCounts;
uint32_t* traceCounts;
#endif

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
#ifdef QUAVERS_DOS_TRACE
    if (traceFrame > TraceWarmFrames && traceFrame <= TraceWarmFrames + TraceFrames) traceDisplayBytes += DrawnBytes;
#endif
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
#ifdef QUAVERS_DOS_BENCH
    ++benchFrames;
    benchTicks += ticks;
    if (benchTicks >= BenchTicks) KeyboardByte(EscScanCode);
#endif
#ifdef QUAVERS_DOS_TRACE
    ++traceFrame;
    ticks = TraceTicks;
    if (traceFrame == TraceWarmFrames + 1) {
        asm volatile("pushfl\n\torw $0x100, (%%esp)\n\tpopfl" : : : "memory", "cc");
    } else if (traceFrame == TraceWarmFrames + TraceFrames + 1) {
        asm volatile("pushfl\n\tandw $0xFEFF, (%%esp)\n\tpopfl" : : : "memory", "cc");
        KeyboardByte(EscScanCode);
    }
#endif
    return static_cast<uint8_t>(minimumStep + ticks);
}

// ---- entry ------------------------------------------------------------------------

#ifdef QUAVERS_DOS_TRACE
namespace {

// The count table: a DOS block of 4 bytes per offset, zeroed, and the
// single-step vector pointed at TraceStepEntry.
void StartTraceTable() {
    uint16_t ax = 0x4800;
    uint16_t bx = static_cast<uint16_t>(TraceOffsets * 4 / 16);
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %2" : "+a"(ax), "+b"(bx), "=q"(failed) : : "cc", "memory");
    if (failed) Exit(204);
    traceBlockSegment = ax;
    traceCounts = AtLinear<uint32_t>(static_cast<uint32_t>(ax) << 4);
    for (uint32_t i = 0; i < TraceOffsets; ++i) traceCounts[i] = 0;
    ax = 0x3501;
    uint16_t offset, segment;
    asm volatile("push %%es\n\tint $0x21\n\tmov %%es, %w2\n\tpop %%es"
                 : "+a"(ax), "=b"(offset), "=r"(segment)
                 :
                 : "cc", "memory");
    traceSavedOffset = offset;
    traceSavedSegment = segment;
    ax = 0x2501;
    const uint16_t entry = static_cast<uint16_t>(reinterpret_cast<uint32_t>(&TraceStepEntry));
    asm volatile("int $0x21" : "+a"(ax) : "d"(entry) : "cc", "memory");
}

// DOS write (0x40) of count bytes at segment:offset to a handle.
void WriteFar(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    uint16_t ax = 0x4000;
    asm volatile("push %%ds\n\tmov %w4, %%ds\n\tint $0x21\n\tpop %%ds"
                 : "+a"(ax)
                 : "b"(handle), "c"(count), "d"(offset), "r"(segment)
                 : "cc", "memory");
}

// TRACE.BIN: "QTRC", the traced frames, the bytes presented in them, the
// number of offsets, then one 32-bit count per offset.
void WriteTraceFile() {
    uint16_t ax = 0x2501;
    asm volatile("push %%ds\n\tmov %w1, %%ds\n\tint $0x21\n\tpop %%ds"
                 : "+a"(ax)
                 : "r"(traceSavedSegment), "d"(traceSavedOffset)
                 : "cc", "memory");
    static const char name[] = "TRACE.BIN";
    ax = 0x3C00;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=q"(failed)
                 : "c"(static_cast<uint16_t>(0)), "d"(static_cast<uint16_t>(reinterpret_cast<uint32_t>(name)))
                 : "cc", "memory");
    if (failed) Exit(205);
    const uint16_t handle = ax;
    static uint32_t header[4];
    header[0] = 0x43525451u;  // "QTRC"
    header[1] = TraceFrames;
    header[2] = traceDisplayBytes;
    header[3] = TraceOffsets;
    WriteFar(handle, DataSegment(), static_cast<uint16_t>(reinterpret_cast<uint32_t>(header)), sizeof header);
    for (uint32_t part = 0; part < TraceOffsets * 4 / 0x8000; ++part)
        WriteFar(handle, static_cast<uint16_t>(traceBlockSegment + part * 0x800), 0, 0x8000);
    ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "cc", "memory");
}

}  // namespace
#endif

extern "C" int DosMain() {
#ifdef QUAVERS_DOS_TRACE
    StartTraceTable();
#endif
    const int code = RunProgram();
#ifdef QUAVERS_DOS_TRACE
    WriteTraceFile();
#endif
#ifdef QUAVERS_DOS_BENCH
    char line[40] = "frames=";
    char* p = Decimal(line + 7, benchFrames);
    const char ticksText[] = " ticks=";
    for (const char* t = ticksText; *t; ++t) *p++ = *t;
    *Decimal(p, benchTicks) = 0;
    WriteTextLine(line);
#endif
    return code;
}
