/*
 * Carries out the platform operations on the emulated PC: each records an Event when the machine
 * has a trace, does its part on the Machine, then tells the Binding. PowerOn stores the machine
 * and binding that every operation uses and resets the heap and the frame step, so it must come
 * before any operation. The heap hands out blocks from a fixed arena. It first reuses any free
 * block large enough, else grows upward until the machine's heapBytes or the arena's size is
 * reached.
 */
#include "platform/pc/pc.h"

#include <string.h>

#include <optional>

#include "platform/parts/pacing.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"

namespace pc {
namespace {

Machine* machine = nullptr;
Binding* theBinding = nullptr;

// The heap: conventional memory handed out in 16-byte paragraphs from the
// bottom up; a released block is reused by a later request that fits it.
alignas(16) uint8_t arena[ConventionalMemoryBytes];
uint32_t arenaTop = 0;
uint32_t requests = 0;  // since PowerOn
struct Block {
    uint32_t offset, bytes;
    bool free;
};
std::vector<Block> blocks;

// The frame step, claimed from the host's tick count; a fresh one at each
// PowerOn.
std::optional<pacing::TickStep> tickStep;

void Record(Call call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    if (machine->trace) machine->trace->push_back(Event{call, a, b, c, d});
}

// Rounds a size up to whole 16-byte paragraphs, in bytes: 17 gives 32, 16 stays 16.
uint32_t Paragraphs(uint32_t bytes) { return (bytes + 15u) & ~15u; }

}  // namespace

void PowerOn(Machine& m, Binding& h) {
    machine = &m;
    theBinding = &h;
    machine->PowerOn();
    machine->keyboardInstalled = false;
    machine->framesStepped = 0;
    machine->framesPresented = 0;
    arenaTop = 0;
    requests = 0;
    blocks.clear();
    tickStep.emplace(0);
}

}  // namespace pc

using pc::Call;
using pc::machine;
using pc::Record;
using pc::theBinding;

// ---- heap -------------------------------------------------------------

void* GetMem(uint16_t bytes) {
    using namespace pc;
    ++requests;
    const uint32_t size = Paragraphs(bytes);
    Record(Call::GetMem, bytes);
    // First fit: a reused block keeps its full size and is never split, so a 16-byte request may
    // take a 256-byte block.
    for (Block& b : blocks)
        if (b.free && b.bytes >= size) {
            b.free = false;
            return arena + b.offset;
        }
    // Example: with heapBytes 1024 and arenaTop 1008, a 20-byte request rounded to 32 reaches 1040
    // and ends the program here.
    const uint32_t limit = machine->heapBytes < sizeof arena ? machine->heapBytes : static_cast<uint32_t>(sizeof arena);
    if (arenaTop + size > limit) {
        // The location names the request: its number and its size.
        char line[RunErrorLineSize];
        // requests was counted first, so the number is this request's 1-based index since PowerOn.
        const size_t n = FormatRunError(line, 203, static_cast<uint16_t>(requests), bytes);
        Record(Call::RunError, 203);
        theBinding->Halt(line, n);
    }
    // Reached only when Halt did not run; arenaTop only ever grows until the next PowerOn.
    blocks.push_back(Block{arenaTop, size, false});
    void* block = arena + arenaTop;
    arenaTop += size;
    return block;
}

void FreeMem(void* block, uint16_t bytes) {
    using namespace pc;
    Record(Call::FreeMem, bytes);
    // The size passed in is only recorded: blocks are found by address and never merged, and
    // arenaTop does not go back down.
    for (Block& b : blocks)
        if (arena + b.offset == block) b.free = true;
}

// ---- display ------------------------------------------------------------

void SetVideoMode(uint8_t mode) {
    Record(Call::SetVideoMode, mode);
    machine->SetMode(mode);
    theBinding->ModeSet(mode);
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    Record(Call::SetDacEntry, index, red, green, blue);
    machine->SetDacEntry(index, red, green, blue);
    theBinding->DacEntrySet(index);
}

void WaitVerticalRetrace() {
    Record(Call::WaitVerticalRetrace);
    theBinding->WaitForRetrace();
}

void PresentFrame(const uint8_t* frame) {
    // Records how many frames had taken their step when this one was shown.
    Record(Call::PresentFrame, machine->framesStepped);
    machine->Present(frame);
    ++machine->framesPresented;
    theBinding->FramePresented();
}

void ClearFrame(uint8_t* frame) {
    Record(Call::ClearFrame);
    memset(frame, 0, FrameBytes);
}

void WriteTextLine(const char* text) {
    Record(Call::WriteTextLine, static_cast<uint32_t>(strlen(text)));
    machine->WriteLine(text);
    theBinding->TextWritten(text);
}

void SetCellAttribute(uint8_t column, uint8_t row, uint8_t attribute) {
    Record(Call::SetCellAttribute, column, row, attribute);
    machine->SetCellAttribute(column, row, attribute);
    theBinding->CellAttributeSet(column, row, attribute);
}

// ---- keyboard and ticks --------------------------------------------------

void InstallKeyboardHandler() {
    Record(Call::InstallKeyboardHandler);
    machine->keyboardInstalled = true;
    theBinding->KeyboardInstalled(true);
}

void RestoreKeyboardHandler() {
    Record(Call::RestoreKeyboardHandler);
    machine->keyboardInstalled = false;
    theBinding->KeyboardInstalled(false);
}

void ResetTickStep(uint8_t minimum) {
    Record(Call::ResetTickStep, minimum);
    pc::tickStep->ResetAt(minimum, theBinding->Ticks());
    theBinding->TicksRestarted();
}

uint8_t TakeTickStep() {
    // Counted before FrameStarting and before Ticks is read, as Binding promises; the event is
    // recorded only once the step is known.
    ++machine->framesStepped;
    theBinding->FrameStarting();
    const uint8_t step = pc::tickStep->TakeAt(theBinding->Ticks());
    Record(Call::TakeTickStep, step);
    theBinding->StepTaken(step);
    return step;
}
