#include "platform/headless/headless_host.h"

#include <setjmp.h>
#include <string.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "driver/driver.h"
#include "platform/common/pc_clocks.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"

namespace headless {
namespace {

Machine* machine = nullptr;
const Script* script = nullptr;
Hooks hooks;
jmp_buf haltJump;
bool running = false;  // haltJump is armed: a run-time error ends the run

// The heap: a fixed arena handed out in 16-byte paragraphs from the bottom
// up; a released block is reused by a later request that fits it.
alignas(16) uint8_t arena[640u * 1024u];
uint32_t arenaTop = 0;
uint32_t allocationCount = 0;
struct Block {
    uint32_t offset, bytes;
    bool free;
};
std::vector<Block> blocks;

uint8_t minimumStep = 0;
uint32_t pendingTicks = 0;  // ticks since the last restart
uint32_t frameNumber = 0;   // frames that have taken their step

void Log(Call call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    if (!hooks.logEvents) return;
    machine->events.push_back(Event{call, a, b, c, d});
}

void Output(const char* bytes, size_t count) {
    machine->standardOutput.append(bytes, count);
    if (hooks.output) hooks.output(bytes, count, hooks.user);
}

uint32_t Paragraphs(uint32_t bytes) { return (bytes + 15u) & ~15u; }

}  // namespace

const Machine& LastMachine() { return *machine; }

void Prepare(const Script& s, const Hooks& h) {
    static Machine* storage = nullptr;
    if (!storage) storage = new Machine();
    *storage = Machine{};
    machine = storage;
    machine->PowerOn();
    script = &s;
    hooks = h;
    arenaTop = 0;
    allocationCount = 0;
    blocks.clear();
    minimumStep = 0;
    pendingTicks = 0;
    frameNumber = 0;
    ClearProgramState();
}

int Run(const Script& s, const Hooks& h) {
    Prepare(s, h);
    running = true;
    if (setjmp(haltJump) == 0) {
        machine->exitCode = RunProgram();
    }
    running = false;
    return machine->exitCode;
}

bool ParseTickList(const char* text, std::vector<uint32_t>& ticks, std::string& error) {
    ticks.clear();
    const char* p = text;
    // where the list went wrong, by its place (the list itself is quoted
    // by the caller's complaint, bounded; this never echoes it)
    auto at = [&] { return " at byte " + std::to_string(p - text + 1); };
    if (*p == 0) {
        error = "the tick list is empty";
        return false;
    }
    for (;;) {
        if (*p < '0' || *p > '9') {
            error = "expected a number" + at();
            return false;
        }
        char* end = nullptr;
        errno = 0;
        const unsigned long value = strtoul(p, &end, 10);
        if (errno != 0 || value > 0xFFFFFFFFul) {
            error = "tick count too large";
            return false;
        }
        unsigned long repeat = 1;
        p = end;
        if (*p == '*') {
            ++p;
            if (*p < '0' || *p > '9') {
                error = "expected a repeat count" + at();
                return false;
            }
            errno = 0;
            repeat = strtoul(p, &end, 10);
            if (errno != 0 || repeat == 0 || repeat > 10000000ul) {
                error = "repeat count must be 1 to 10000000 frames in all";
                return false;
            }
            p = end;
        }
        // the limit holds for the whole list, plain entries included
        if (ticks.size() + repeat > 10000000ul) {
            error = "the tick list holds more than 10000000 frames";
            return false;
        }
        ticks.insert(ticks.end(), repeat, static_cast<uint32_t>(value));
        if (*p == 0) return true;
        if (*p != ',') {
            error = "expected ','" + at();
            return false;
        }
        ++p;
    }
}

std::vector<uint32_t> RealtimeTicks(double seconds) {
    // Frame n begins at beat n - 1; the ticks before it are those fallen by
    // that beat's instant.
    const uint64_t frames =
        seconds <= 0 ? 0 : static_cast<uint64_t>(seconds * double(pc::DotClockHz) / double(pc::RetraceDots));
    std::vector<uint32_t> ticks;
    ticks.reserve(frames);
    uint64_t before = 0;
    for (uint64_t n = 1; n <= frames; ++n) {
        const uint64_t passed = pc::TicksByBeat(n - 1);
        ticks.push_back(static_cast<uint32_t>(passed - before));
        before = passed;
    }
    return ticks;
}

}  // namespace headless

using namespace headless;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) {
    using namespace headless;
    ++allocationCount;
    const uint32_t size = Paragraphs(bytes);
    Log(Call::GetMem, bytes);
    for (Block& b : blocks)
        if (b.free && b.bytes >= size) {
            b.free = false;
            return arena + b.offset;
        }
    const uint32_t limit = script->heapBytes < sizeof arena ? script->heapBytes : static_cast<uint32_t>(sizeof arena);
    if (arenaTop + size > limit) {
        // The location names the request: its number and its size.
        char line[RunErrorLineSize];
        const size_t n = FormatRunError(line, 203, static_cast<uint16_t>(allocationCount), bytes);
        Log(Call::RunError, 203);
        Output(line, n);
        machine->exitCode = 203;
        if (!running) abort();  // a prepared machine has no program to stop
        longjmp(haltJump, 1);
    }
    blocks.push_back(Block{arenaTop, size, false});
    void* block = arena + arenaTop;
    arenaTop += size;
    return block;
}

void FreeMem(void* block, uint16_t bytes) {
    using namespace headless;
    Log(Call::FreeMem, bytes);
    for (Block& b : blocks)
        if (arena + b.offset == block) b.free = true;
}

// ---- display ------------------------------------------------------------

void SetVideoMode(uint8_t mode) {
    Log(Call::SetVideoMode, mode);
    machine->SetMode(mode);
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    Log(Call::SetDacEntry, index, red, green, blue);
    machine->SetDacEntry(index, red, green, blue);
}

void WaitVerticalRetrace() { Log(Call::WaitVerticalRetrace); }

void PresentFrame(const uint8_t* frame) {
    Log(Call::PresentFrame, headless::frameNumber);
    machine->Present(frame);
    ++machine->framesPresented;
    if (headless::hooks.present)
        headless::hooks.present(machine->display, machine->palette, headless::frameNumber, headless::hooks.user);
}

void ClearFrame(uint8_t* frame) {
    Log(Call::ClearFrame);
    memset(frame, 0, FrameBytes);
}

void WriteTextLine(const char* text) {
    Log(Call::WriteTextLine, static_cast<uint32_t>(strlen(text)));
    machine->WriteLine(text);
    headless::Output(text, strlen(text));
    headless::Output("\r\n", 2);
}

void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute) {
    Log(Call::SetCellAttribute, column, row, attribute);
    machine->SetCellAttribute(column, row, attribute);
}

// ---- keyboard and ticks --------------------------------------------------

void InstallKeyboardHandler() {
    Log(Call::InstallKeyboardHandler);
    machine->keyboardInstalled = true;
}

void RestoreKeyboardHandler() {
    Log(Call::RestoreKeyboardHandler);
    machine->keyboardInstalled = false;
}

void ResetTickStep(uint8_t minimum) {
    Log(Call::ResetTickStep, minimum);
    headless::minimumStep = minimum;
    headless::pendingTicks = 0;
}

uint8_t TakeTickStep() {
    using namespace headless;
    ++frameNumber;
    const std::vector<uint32_t>& ticks = script->ticks;
    if (frameNumber <= ticks.size()) pendingTicks += ticks[frameNumber - 1];
    const uint32_t escFrame = script->escFrame != 0 ? script->escFrame
        : ticks.empty()                             ? 1u
                                                    : static_cast<uint32_t>(ticks.size());
    if (frameNumber == escFrame && machine->keyboardInstalled) KeyboardByte(EscScanCode);
    const uint8_t step = static_cast<uint8_t>(minimumStep + pendingTicks);
    pendingTicks = 0;
    Log(Call::TakeTickStep, step);
    return step;
}
