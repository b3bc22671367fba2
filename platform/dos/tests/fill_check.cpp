// FILLCHK.COM: the DOS build's fill (engine/fill_386.S, with
// engine/fill_386.cpp for what it leaves to C++) against the portable reference
// (engine/fill.cpp), both compiled for the 80386 in 16-bit code and run in
// DOSBox, where the assembly can run. Each case is drawn by both into
// frames that start equal (every other case through
// FillShadedTriangle386, the C++ path with the rows in assembly); the rows a case may reach are compared after
// each case and whole frames every 64 cases and at the end (a write
// outside those rows shows there).
//
// Cases: the show's clip rectangle and random ones; random triangles near
// the screen and far off it; thin triangles whose edges lie within a pixel
// of each other, where the long edge point and the short one change sides
// as the rows go down; one-row spans of every width with the extreme shade
// steps; and tall triangles between the clip columns.
//
// Standard output: the first case that differs, with the first differing
// byte (exit code 1), or how many cases were drawn alike (exit code 0).
// Exit code 2: no memory for the frames.
#include <stddef.h>
#include <stdint.h>

#include "engine/engine.h"
#include "engine/fill_paths.h"

namespace {

void WriteOut(const char* bytes, uint16_t count) {
    uint16_t ax = 0x4000;
    const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uint32_t>(bytes));
    asm volatile("int $0x21" : "+a"(ax) : "b"(static_cast<uint16_t>(1)), "c"(count), "d"(offset) : "cc", "memory");
}

struct Line {
    char text[240];
    uint16_t length = 0;
    Line& Add(const char* s) {
        while (*s) text[length++] = *s++;
        return *this;
    }
    Line& Add(int32_t value) {
        uint32_t magnitude = static_cast<uint32_t>(value);
        if (value < 0) {
            text[length++] = '-';
            magnitude = 0u - magnitude;
        }
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (n > 0) text[length++] = digits[--n];
        return *this;
    }
    void Write() {
        Add("\r\n");
        WriteOut(text, length);
    }
};

// A DOS block of the given paragraphs as a pointer through DS's 4 GB
// limit, or null.
uint8_t* Block(uint16_t paragraphs) {
    uint16_t ax = 0x4800, bx = paragraphs;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %2" : "+a"(ax), "+b"(bx), "=q"(failed) : : "cc", "memory");
    if (failed) return nullptr;
    uint16_t ds;
    asm("mov %%ds, %0" : "=r"(ds));
    return reinterpret_cast<uint8_t*>((static_cast<uint32_t>(ax) << 4) - (static_cast<uint32_t>(ds) << 4));
}

uint32_t randomState = 386;
uint32_t Random() {
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}
int16_t Pick(int32_t low, int32_t high) {
    return static_cast<int16_t>(low + static_cast<int32_t>(Random() % static_cast<uint32_t>(high - low + 1)));
}

// x1, y1, c1, x2, y2, c2, x3, y3, c3, clipLeft, clipTop, clipRight, clipBottom
struct Case {
    int16_t v[13];
};

uint8_t* actual;
uint8_t* expected;
uint32_t cases;

void Describe(Line& line, const Case& c) {
    line.Add("fill(");
    for (int16_t n : c.v) line.Add(n).Add(", ");
    line.Add("frame)");
}

// The first byte in [from, to) where the frames differ, or to (from and
// to multiples of 4): a string compare of 32-bit words finds the word.
uint32_t FirstDifference(uint32_t from, uint32_t to) {
    const uint8_t* a = actual + from;
    const uint8_t* b = expected + from;
    uint32_t words = (to - from) / 4;
    if (words == 0) return to;
    asm volatile("repe cmpsl %%es:(%%edi), (%%esi)" : "+S"(a), "+D"(b), "+c"(words) : : "cc", "memory");
    // stopped one word past the last compared: back to it, and to its bytes
    for (uint32_t i = static_cast<uint32_t>(a - actual) - 4; i < to; ++i)
        if (actual[i] != expected[i]) return i;
    return to;
}

bool Check(const Case& c) {
    const int16_t* v = c.v;
    const FillTriangle triangle{{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}},
                                {v[9], v[10], v[11], v[12]}};
    if (cases % 2 == 0)
        FillShadedTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], actual);
    else
        FillShadedTriangle386(triangle, actual);
    FillShadedTrianglePortable(triangle, expected);
    ++cases;
    int32_t top = v[1], bottom = v[1];
    for (int k = 4; k <= 7; k += 3) {
        if (v[k] < top) top = v[k];
        if (v[k] > bottom) bottom = v[k];
    }
    if (top < v[10]) top = v[10];
    if (bottom > v[12]) bottom = v[12];
    uint32_t from = 0, to = 0;
    if (top <= bottom)
        from = static_cast<uint32_t>(top) * FrameWidth, to = static_cast<uint32_t>(bottom + 1) * FrameWidth;
    if (cases % 64 == 0) from = 0, to = FrameBytes;
    const uint32_t at = FirstDifference(from, to);
    if (at == to) return true;
    Line line;
    line.Add("case ").Add(static_cast<int32_t>(cases)).Add(": ");
    Describe(line, c);
    line.Add(": column ")
        .Add(static_cast<int32_t>(at % FrameWidth))
        .Add(", row ")
        .Add(static_cast<int32_t>(at / FrameWidth));
    line.Add(" is ").Add(actual[at]).Add(", not ").Add(expected[at]);
    line.Write();
    return false;
}

void Refill(uint8_t background) {
    for (uint32_t i = 0; i < FrameBytes; ++i) actual[i] = expected[i] = background;
}

void ClipRectangle(Case& c) {
    if (Random() % 2) {
        c.v[9] = 0, c.v[10] = 16, c.v[11] = 319, c.v[12] = 183;  // the show's
    } else {
        c.v[9] = Pick(0, 319), c.v[11] = Pick(0, 319);
        c.v[10] = Pick(0, 199), c.v[12] = Pick(0, 199);
    }
}

bool RandomTriangles(int count) {
    const int32_t spans[][2] = {{-40, 360}, {-400, 720}, {-32768, 32767}};
    for (int n = 0; n < count; ++n) {
        Case c{};
        for (int k = 0; k < 3; ++k) {
            const int32_t* columns = spans[Random() % 3];
            const int32_t* rows = spans[Random() % 3];
            c.v[3 * k] = Pick(columns[0], columns[1]);
            c.v[3 * k + 1] = Pick(rows[0] * 2 / 3, rows[1] * 2 / 3);
            c.v[3 * k + 2] = Random() % 2 ? Pick(0, 255) : Pick(-32768, 32767);
        }
        if (Random() % 4 == 0) c.v[4] = c.v[1];
        if (Random() % 8 == 0) c.v[7] = c.v[4];
        ClipRectangle(c);
        if (!Check(c)) return false;
    }
    return true;
}

// Corners on or within a pixel of one line, between the clip columns:
// the long and the short edge point stay within a pixel or two of each
// other and cross where truncated steps let them.
bool ThinTriangles(int count) {
    for (int n = 0; n < count; ++n) {
        Case c{};
        const int16_t x1 = Pick(0, 319), y1 = Pick(-20, 190), x3 = Pick(0, 319), y3 = Pick(y1, y1 + FrameHeight);
        const int32_t t = Pick(0, 1000);
        int32_t x2 = x1 + (x3 - x1) * t / 1000 + Pick(-1, 1);
        if (x2 < 0) x2 = 0;
        if (x2 > 319) x2 = 319;
        const int32_t y2 = y1 + (y3 - y1) * t / 1000 + Pick(-1, 1);
        const int16_t corners[3][2] = {{x1, y1}, {static_cast<int16_t>(x2), static_cast<int16_t>(y2)}, {x3, y3}};
        const int first = static_cast<int>(Random() % 3);  // any order of the corners
        for (int k = 0; k < 3; ++k) {
            c.v[3 * k] = corners[(first + k) % 3][0];
            c.v[3 * k + 1] = corners[(first + k) % 3][1];
            c.v[3 * k + 2] = Random() % 4 ? Pick(0, 255) : Pick(-32768, 32767);
        }
        c.v[9] = 0, c.v[10] = 16, c.v[11] = 319, c.v[12] = 183;
        if (Random() % 4 == 0) c.v[10] = 0, c.v[12] = 199;
        if (!Check(c)) return false;
    }
    return true;
}

// One-row triangles: the span from the first corner to the second, every
// width on the screen and past it, with shade pairs at the ends of the
// 16-bit range, ones the width divides and ones that land on half a shade.
bool Spans() {
    for (int16_t width = 0; width <= 330; ++width) {
        const int16_t half = static_cast<int16_t>(width % 2 == 0 ? width / 2 : 1);
        const int16_t pairs[][2] = {
            {0, 0},          {0, 255},        {255, 0},  {0, 1},     {0, -32768},
            {-32768, 32767}, {32767, -32768}, {100, 37}, {0, width}, {0, static_cast<int16_t>(-width)},
            {0, half}};
        const int16_t lefts[] = {-3, 0, static_cast<int16_t>(319 - width)};
        for (const auto& p : pairs)
            for (int16_t left : lefts) {
                const int16_t right = static_cast<int16_t>(left + width);
                const int16_t row = Pick(0, 199);
                if (!Check(Case{{left, row, p[0], right, row, p[1], 9, row, 77, 0, 0, 319, 199}})) return false;
                if (!Check(Case{{right, row, p[1], left, row, p[0], 9, row, 77, 7, 0, 310, 199}})) return false;
            }
    }
    return true;
}

// Corners between the clip columns, some nearly 32768 rows apart.
bool TallTriangles(int count) {
    for (int n = 0; n < count; ++n) {
        const int16_t clipLeft = Pick(0, 160), clipRight = Pick(clipLeft, 319);
        Case c{};
        for (int k = 0; k < 3; ++k) {
            c.v[3 * k] = Random() % 4 == 0 ? (Random() % 2 ? clipLeft : clipRight) : Pick(clipLeft, clipRight);
            c.v[3 * k + 1] = Pick(-16500, 16500);
            c.v[3 * k + 2] = Pick(-32768, 32767);
        }
        if (Random() % 2) {
            c.v[1] = static_cast<int16_t>(Pick(-100, 300) - 16384);
            c.v[7] = static_cast<int16_t>(c.v[1] + Pick(32760, 32775));
        }
        c.v[9] = clipLeft, c.v[10] = 0, c.v[11] = clipRight, c.v[12] = 199;
        if (!Check(c)) return false;
    }
    return true;
}

}  // namespace

extern "C" int DosMain() {
    actual = Block(FrameBytes / 16);
    expected = Block(FrameBytes / 16);
    if (actual == nullptr || expected == nullptr) return 2;
    Refill(0x5A);
    bool same = RandomTriangles(4000);
    Refill(0);
    same = same && ThinTriangles(5000);
    Refill(0xA5);
    same = same && Spans() && TallTriangles(1500);
    same = same && FirstDifference(0, FrameBytes) == FrameBytes;
    Line line;
    line.Add(same ? "same pixels in all " : "differs after ").Add(static_cast<int32_t>(cases)).Add(" cases");
    line.Write();
    return same ? 0 : 1;
}
