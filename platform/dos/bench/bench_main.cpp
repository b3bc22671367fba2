// QUAVERSB.COM, the benchmark build: the show, and once 182 timer ticks
// (10 s) have passed, the frame cycle finds Esc held; after the farewell
// the program writes how many frames it showed in how many ticks
// (bench/bench_dosbox.sh runs it).
#include "platform/dos/dos_machine.h"

#include "platform/keyboard_ticks.h"

namespace {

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

inline void ProgramFramePresented(uint32_t) {}

inline void ProgramStepTaken(uint8_t& ticks) {
    ++benchFrames;
    benchTicks += ticks;
    if (benchTicks >= BenchTicks) KeyboardByte(EscScanCode);
}

}  // namespace

#include "platform/dos/dos_services.h"

extern "C" int DosMain() {
    const int code = RunProgram();
    char line[40] = "frames=";
    char* p = Decimal(line + 7, benchFrames);
    const char ticksText[] = " ticks=";
    for (const char* t = ticksText; *t; ++t) *p++ = *t;
    *Decimal(p, benchTicks) = 0;
    WriteTextLine(line);
    return code;
}
