#include "platform/headless/headless_host.h"

#include <setjmp.h>
#include <string.h>

#include <cerrno>
#include <cstdlib>

#include "driver/driver.h"
#include "platform/parts/pc_clocks.h"
#include "platform/keyboard_ticks.h"

namespace headless {
namespace {

// What the headless machine brings to the PC: scripted ticks, Esc from a
// chosen frame on, no wait for the retrace, the hooks, and a halt that
// ends the run rather than the process.
class ScriptedHost final : public pc::Binding {
public:
    void Start(Machine& machine, const Script& script, const Hooks& hooks) {
        machine_ = &machine;
        script_ = &script;
        hooks_ = hooks;
        ticks_ = 0;
    }
    bool running = false;  // haltJump is armed: a run-time error ends the run
    jmp_buf haltJump;

    void WaitForRetrace() override {}
    uint64_t Ticks() override { return ticks_; }
    void FrameStarting() override {
        const uint32_t frame = machine_->framesStepped;
        const std::vector<uint32_t>& ticks = script_->ticks;
        if (frame <= ticks.size()) ticks_ += ticks[frame - 1];
        const uint32_t escFrame = script_->escFrame != 0 ? script_->escFrame
            : ticks.empty()                              ? 1u
                                                         : static_cast<uint32_t>(ticks.size());
        if (frame == escFrame && machine_->keyboardInstalled) KeyboardByte(EscScanCode);
    }
    void FramePresented() override {
        if (hooks_.present)
            hooks_.present(machine_->display, machine_->palette.dac, machine_->framesStepped, hooks_.user);
    }
    void TextWritten(const char* text) override {
        Output(text, strlen(text));
        Output("\r\n", 2);
    }
    [[noreturn]] void Halt(const char* line, size_t count) override {
        Output(line, count);
        machine_->exitCode = 203;
        if (!running) abort();  // a prepared machine has no program to stop
        longjmp(haltJump, 1);
    }

private:
    void Output(const char* bytes, size_t count) {
        machine_->standardOutput.append(bytes, count);
        if (hooks_.output) hooks_.output(bytes, count, hooks_.user);
    }

    Machine* machine_ = nullptr;
    const Script* script_ = nullptr;
    Hooks hooks_;
    uint64_t ticks_ = 0;  // the script's ticks so far
};

Machine* machine = nullptr;
ScriptedHost host;

}  // namespace

const Machine& LastMachine() { return *machine; }

void Prepare(const Script& s, const Hooks& h) {
    static Machine* storage = nullptr;
    if (!storage) storage = new Machine();
    *storage = Machine{};
    machine = storage;
    machine->heapBytes = s.heapBytes;
    if (h.logEvents) machine->trace = &machine->events;
    host.Start(*machine, s, h);
    pc::PowerOn(*machine, host);
    ClearProgramState();
    Board = s.board;
}

int Run(const Script& s, const Hooks& h) {
    Prepare(s, h);
    host.running = true;
    if (setjmp(host.haltJump) == 0) {
        machine->exitCode = RunProgram();
    }
    host.running = false;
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
