// QUAVERST.COM, the trace build, the measurement behind the cost model
// (bench/cost_model.sh): every frame takes the same step of 3, so the show
// runs the same frames on any machine. After TraceWarmFrames untraced
// frames (every turn has been seen once) the next TraceFrames frames run
// with the trap flag set, and TraceStepEntry (trace_step.S) counts each
// instruction by its offset; the counts and the bytes presented go to the
// file TRACE.BIN at the end.
#include "platform/dos/dos_machine.h"

#include "driver/driver.h"
#include "platform/keyboard_ticks.h"

namespace {

constexpr uint32_t TraceWarmFrames = 128;
constexpr uint32_t TraceFrames = 32;
constexpr uint8_t TraceTicks = 2;
constexpr uint32_t TraceOffsets = 0x8000;  // counts kept for offsets 0..7FFF
uint32_t traceFrame;
uint32_t traceDisplayBytes;
uint16_t traceSavedOffset, traceSavedSegment;
uint16_t traceBlockSegment;

}  // namespace

extern "C" void TraceStepEntry();
extern "C" uint32_t* traceCounts;
uint32_t* traceCounts;

namespace {

inline void ProgramFramePresented(uint32_t bytes) {
    if (traceFrame > TraceWarmFrames && traceFrame <= TraceWarmFrames + TraceFrames) traceDisplayBytes += bytes;
}

inline void ProgramStepTaken(uint8_t& ticks) {
    ++traceFrame;
    ticks = TraceTicks;
    if (traceFrame == TraceWarmFrames + 1) {
        asm volatile("pushfl\n\torw $0x100, (%%esp)\n\tpopfl" : : : "memory", "cc");
    } else if (traceFrame == TraceWarmFrames + TraceFrames + 1) {
        asm volatile("pushfl\n\tandw $0xFEFF, (%%esp)\n\tpopfl" : : : "memory", "cc");
        KeyboardByte(EscScanCode);
    }
}

}  // namespace

#include "platform/dos/dos_services.h"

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

extern "C" int DosMain() {
    StartTraceTable();
    const int code = RunProgram();
    WriteTraceFile();
    return code;
}
