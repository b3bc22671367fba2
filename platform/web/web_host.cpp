// The canvas host: the show in a web page, compiled to WebAssembly, run on
// the emulated PC (platform/pc/pc.h).
//
// The program's own loop runs unchanged. Its retrace wait is the one place
// where it gives the browser its turn: Asyncify unwinds the wasm stack
// there, the page paints the newest picture, and the next display refresh
// (requestAnimationFrame) rewinds the stack once the show clock has reached
// the next retrace beat (show_clock.h). A hidden tab gets no refreshes, so
// the program simply sleeps.
//
// The picture: the page gets the display memory as it is, one palette index
// per pixel, and the palette as RGBA, which it hands over only when an
// entry has changed. With WebGL2 the GPU looks the colours up; the 2-D
// canvas asks for the picture as RGBA (quavers_rgba), which is made here,
// only in the rows that changed, in memory that the page wraps once as its
// ImageData. The page gets a picture only when it is about to show
// something, so frames that a slow screen drops cost nothing. The text screen is the VGA model
// of platform/parts/vga.h; the page draws it as 80 x 25 cells.
//
// Keys reach the key table through parts::KeyBatches: a press and its release
// that arrive between the same two display refreshes are both seen.
//
// page.js holds the JavaScript side (Module.page); the EM_JS functions
// below are the whole interface between the two.
#include <emscripten.h>
#include <wasm_simd128.h>
#include <stdlib.h>
#include <string.h>

#include "driver/driver.h"
#include "platform/parts/key_batches.h"
#include "platform/parts/set1_keys.h"
#include "platform/parts/vga.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"
#include "platform/pc/pc.h"
#include "platform/web/show_clock.h"

// clang-format off
EM_JS(double, PageNow, (), { return performance.now(); });
// Gives the browser its turn; resolves with the time of the next display
// refresh.
EM_ASYNC_JS(double, PageNextRefresh, (), {
    return await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});
// The page makes its two views of the indices and the colours once: they
// always hold what the screen shows.
EM_JS(void, PageShowPicture, (const uint8_t* indices, const uint8_t* colours, int coloursChanged), {
    Module.page.showPicture(indices, colours, coloursChanged != 0);
});
EM_JS(void, PageShowText, (const uint8_t* characters, const uint8_t* attributes, const uint8_t* colours), {
    Module.page.showText(HEAPU8.subarray(characters, characters + 2000),
                         HEAPU8.subarray(attributes, attributes + 2000), HEAPU8.subarray(colours, colours + 64));
});
EM_JS(void, PageConsoleLine, (const char* text), { Module.page.consoleLine(UTF8ToString(text)); });
EM_JS(void, PageKeyboard, (int installed), { Module.page.keyboard(installed != 0); });
EM_JS(void, PageEnded, (int exitCode), { Module.page.ended(exitCode); });
// The board the page's address names (?name=...&number=...): each written
// into its buffer of size bytes, NUL-ended, cut short at size - 1; a
// character past ASCII or a NUL as 0x01, which no rule lets through. An
// empty buffer when the address has none.
EM_JS(void, PageBoard, (char* name, char* number, int size), {
    const board = Module.page.board();
    const put = (text, at) => {
        const length = Math.min(text.length, size - 1);
        for (let i = 0; i < length; ++i) {
            const code = text.charCodeAt(i);
            HEAPU8[at + i] = code > 0 && code < 0x80 ? code : 1;
        }
        HEAPU8[at + length] = 0;
    };
    put(board.name || "", name);
    put(board.number || "", number);
});
// clang-format on

namespace {

pc::Machine machine;  // the mode, the DAC, the display memory, the text screen
bool changed = true;  // something to show since the last paint
// The palette as the page shows it: R, G, B, 255 in memory, i.e. one
// little-endian word an entry, as ImageData holds a pixel.
uint32_t paletteRgba[256];
bool paletteChanged = true;  // since the page last took paletteRgba
// The 2-D canvas's picture: RGBA words, made from the indices in
// imageIndices.
uint32_t image[FrameBytes];
uint8_t imageIndices[FrameBytes];
uint8_t textColours[16][4];  // RGBA of the 16 text colours

parts::KeyBatches keyBatches;

web::ShowClock showClock;

// What the benchmark and the tests read.
uint32_t paintsShown = 0;
double stepsTaken = 0;
double workMs = 0;       // time the program spent between retrace waits
double releasedAt = -1;  // when the last wait returned

int64_t RealMicroseconds() { return static_cast<int64_t>(PageNow() * 1000.0); }

// Entry index of paletteRgba from the DAC.
void UpdateRgba(uint8_t index) {
    const vga::Rgb rgb = machine.palette.rgb[index];
    paletteRgba[index] = 0xff000000u | static_cast<uint32_t>(rgb.b) << 16 | static_cast<uint32_t>(rgb.g) << 8 | rgb.r;
    paletteChanged = true;
}

void UpdateAllRgba() {
    for (int i = 0; i < 256; ++i) UpdateRgba(static_cast<uint8_t>(i));
}

bool RowDiffers(const uint8_t* a, const uint8_t* b) {
    v128_t differ = wasm_i64x2_const(0, 0);
    for (int x = 0; x < FrameWidth; x += 16)
        differ = wasm_v128_or(differ, wasm_v128_xor(wasm_v128_load(a + x), wasm_v128_load(b + x)));
    return wasm_v128_any_true(differ);
}

// Hands the page what the screen shows now, if anything changed.
void Paint() {
    if (!changed) return;
    changed = false;
    ++paintsShown;
    if (machine.videoMode == ::GraphicsMode) {
        PageShowPicture(machine.display, reinterpret_cast<const uint8_t*>(paletteRgba), paletteChanged);
        paletteChanged = false;
    } else {
        for (uint8_t colour = 0; colour < 16; ++colour) {
            const vga::Rgb rgb = machine.palette.rgb[vga::TextColourEntry(colour)];
            textColours[colour][0] = rgb.r;
            textColours[colour][1] = rgb.g;
            textColours[colour][2] = rgb.b;
            textColours[colour][3] = 255;
        }
        PageShowText(&machine.text.characters[0][0], &machine.text.attributes[0][0], &textColours[0][0]);
    }
}

// What the page brings to the PC.
class PageHost final : public pc::Binding {
public:
    // The retrace wait is where the browser gets its turn.
    void WaitForRetrace() override {
        if (releasedAt >= 0) workMs += PageNow() - releasedAt;
        web::WaitForBeat(showClock, RealMicroseconds, [] {
            Paint();
            const double refresh = PageNextRefresh();
            keyBatches.EndBatch();
            return static_cast<int64_t>(refresh * 1000.0);
        });
        releasedAt = PageNow();
    }
    uint64_t Ticks() override { return web::TickIndex(showClock.Now(RealMicroseconds())); }
    void FrameStarting() override { keyBatches.StepTaken(machine.framesPresented, KeyboardByte); }
    void StepTaken(uint8_t step) override { stepsTaken += step; }

    void ModeSet(uint8_t) override {
        UpdateAllRgba();
        changed = true;
    }
    void DacEntrySet(uint8_t index) override {
        UpdateRgba(index);
        changed = true;  // shows at the next paint, also on the picture already up
    }
    void FramePresented() override { changed = true; }
    void TextWritten(const char* line) override {
        PageConsoleLine(line);
        changed = true;
    }
    void CellAttributeSet(uint8_t, uint8_t, uint8_t) override { changed = true; }
    void KeyboardInstalled(bool installed) override { PageKeyboard(installed ? 1 : 0); }

    [[noreturn]] void Halt(const char* line, size_t count) override {
        // the screen and the console take lines, not CR LF
        char text[RunErrorLineSize];
        memcpy(text, line, count - 2);
        text[count - 2] = 0;
        machine.WriteLine(text);
        PageConsoleLine(text);
        changed = true;
        Paint();
        PageEnded(203);
        exit(203);
    }
};

PageHost pageHost;

}  // namespace

// ---- the page's side ------------------------------------------------------

extern "C" {

// The page writes a key's KeyboardEvent.code here (NUL-ended) before it
// calls quavers_key. A plain buffer rather than a string argument: the
// page calls in while the program sleeps in its retrace wait.
char keyCode[32];
EMSCRIPTEN_KEEPALIVE char* quavers_key_code() { return keyCode; }

// The key in keyCode went down or up; returns 1 when the PC keyboard has
// that key.
EMSCRIPTEN_KEEPALIVE int quavers_key(int pressed) {
    keyCode[sizeof keyCode - 1] = 0;
    uint8_t bytes[2];
    const size_t n = set1::BytesForCode(keyCode, pressed != 0, bytes);
    for (size_t i = 0; i < n; ++i) keyBatches.Byte(bytes[i], machine.framesPresented, KeyboardByte);
    return n != 0;
}

// The 2-D canvas's RGBA picture, FrameWidth x FrameHeight words.
EMSCRIPTEN_KEEPALIVE uint32_t* quavers_rgba_image() { return image; }

// Brings the RGBA picture up to the display memory: the rows that differ
// from the indices it was made from, or every row (after a palette change,
// or when the canvas starts afresh). Returns the band of rows made as
// first * 65536 + end (end excluded), 0 when none was.
EMSCRIPTEN_KEEPALIVE uint32_t quavers_rgba(int all) {
    int first = FrameHeight;
    int end = 0;
    for (int y = 0; y < FrameHeight; ++y) {
        const uint8_t* from = machine.display + y * FrameWidth;
        uint8_t* made = imageIndices + y * FrameWidth;
        if (!all && !RowDiffers(from, made)) continue;
        uint32_t* out = image + y * FrameWidth;
        for (int x = 0; x < FrameWidth; ++x) out[x] = paletteRgba[from[x]];
        memcpy(made, from, FrameWidth);
        if (first == FrameHeight) first = y;
        end = y + 1;
    }
    return end == 0 ? 0 : static_cast<uint32_t>(first) << 16 | static_cast<uint32_t>(end);
}

EMSCRIPTEN_KEEPALIVE uint32_t quavers_frames() { return machine.framesPresented; }
EMSCRIPTEN_KEEPALIVE uint32_t quavers_paints() { return paintsShown; }
EMSCRIPTEN_KEEPALIVE double quavers_steps() { return stepsTaken; }
EMSCRIPTEN_KEEPALIVE double quavers_work_ms() { return workMs; }

}  // extern "C"

// The board of the page's address; a value out of the rule is passed over
// for the default's.
BoardTexts AddressBoard() {
    char name[16], number[16];
    PageBoard(name, number, sizeof name);
    return MakeBoard(BoardNameInRule(name) ? name : nullptr, BoardNumberInRule(number) ? number : nullptr);
}

int main() {
    Board = AddressBoard();
    pc::PowerOn(machine, pageHost);
    UpdateAllRgba();
    showClock.Start(RealMicroseconds());
    const int code = RunProgram();
    Paint();
    PageEnded(code);
    return code;
}
