// The 3-D engine: fixed-point angle tables, batch point transforms, depth
// ordering of faces, the facing test and the clipped, shaded triangle fill.
//
// Plain integers and references in, plain integers out; nothing here knows
// of notes, banners or keyboards, and nothing allocates after start-up.
// Every width and wrap-around below is part of the picture: sums and
// products wrap through unsigned types, shifts right are arithmetic and
// divisions truncate toward zero, so each build draws the same pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/frame.h"

struct Point3 {
    int32_t x;
    int32_t y;
    int32_t z;
};

struct DepthRecord {
    uint16_t face;  // moved with its record, never compared
    int32_t depth;  // larger = farther
};

// ---------------------------------------------------------------------------
// Angle tables. After InitAngleTables(bits) a full turn is AngleMask + 1
// units; any 16-bit angle a selects entry (a & AngleMask). Values scale 1.0
// to 256. The two blocks come from the program's heap (sine first) and are
// never released.

extern uint16_t AngleMask;
extern int16_t* SinTable;
extern int16_t* CosTable;

// Called once during start-up. bits 0 acts as 1 and 15..255 act as 14.
// A block that cannot be had stops the program with run-time error 203.
void InitAngleTables(uint8_t bits);

// Start-up trigonometry, the only real-number arithmetic of the program:
// round(scale * sin(i * pi / half)) and round(scale * cos(i * pi / half)),
// halves away from zero. half is a power of two from 1 to 8192.
int16_t ScaledSine(uint16_t i, uint16_t half, int16_t scale);
int16_t ScaledCosine(uint16_t i, uint16_t half, int16_t scale);
// The two ways to compute them, giving the same integers: in double
// precision (engine/start_sine_double.cpp) and in integers only, for
// machines without a maths coprocessor (engine/start_sine_integer.cpp). A
// build binds one of them to the names above (engine/start_sine_use_*.cpp).
int16_t ScaledSineDouble(uint16_t i, uint16_t half, int16_t scale);
int16_t ScaledCosineDouble(uint16_t i, uint16_t half, int16_t scale);
int16_t ScaledSineInteger(uint16_t i, uint16_t half, int16_t scale);
int16_t ScaledCosineInteger(uint16_t i, uint16_t half, int16_t scale);

// ---------------------------------------------------------------------------
// Point transforms. Each handles points first to last, one whole point
// before the next; count is at least 1.

// Turns each source point about X, then Y, then Z and writes it to the
// destination; destination may be the source itself.
void RotatePoints(const Point3& source, Point3& destination, uint16_t count, uint16_t xAngle, uint16_t yAngle,
                  uint16_t zAngle);

// In place: x and y become (coordinate << (shift mod 32)) / (z + distance),
// truncated toward zero; a point whose divisor is 0 stays as it is.
void ProjectPoints(Point3& points, uint16_t count, uint8_t shift, int32_t distance);

// In place: adds (dx, dy, dz) to every point, wrapping modulo 2^32.
void TranslatePoints(Point3& points, uint16_t count, int32_t dx, int32_t dy, int32_t dz);

// The transform the show runs, in two passes: TurnPointsAboutX, then
// PlacePoints, leave in destination what RotatePoints(source, destination,
// count, xAngle, yAngle, zAngle), then ProjectPoints(destination, count,
// shift, distance), then TranslatePoints(destination, count, dx, dy, dz)
// leave, bit for bit. The scene turns the mesh about X once per frame (the
// same turn for every note) and places it once per note; the show never
// calls the three above, which are the definition of the two
// (tests/transforms_test.cpp holds them to it over angles, shifts and
// offsets up to the wrap-arounds). A change to the arithmetic of one side
// belongs in the other. destination may be the source in both.

// The first step of RotatePoints: each point turned about X.
void TurnPointsAboutX(const Point3& source, Point3& destination, uint16_t count, uint16_t xAngle);

// The rest: points already turned about X turned about Y and then Z,
// projected and moved, in one pass.
void PlacePoints(const Point3& turnedAboutX, Point3& destination, uint16_t count, uint16_t yAngle, uint16_t zAngle,
                 uint8_t shift, int32_t distance, int32_t dx, int32_t dy, int32_t dz);

// ---------------------------------------------------------------------------
// Depth ordering and facing test.

// Orders the first count records farthest (largest depth) first with a
// first-element-pivot partition sort; records of equal depth do not keep
// their order, and the order they take is part of the picture.
void SortDepthRecords(DepthRecord& records, int16_t count);

// Twice the signed area of the screen triangle, in wrapping 16-bit
// arithmetic: negative when the corners run counter-clockwise on the screen.
// (Defined below, inline: the scene asks it of every face.)
inline int16_t FacingValue(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3);

// ---------------------------------------------------------------------------
// The shaded triangle fill. Corners in any order and winding; the shade is
// interpolated in 16.16 fixed point and each pixel takes the low 8 bits of
// the rounded shade. Only pixels with clipLeft <= x <= clipRight and
// clipTop <= y <= clipBottom are written; the caller keeps that rectangle
// inside the 320 x 200 frame.
void FillShadedTriangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                        int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                        uint8_t* frame);

// ---------------------------------------------------------------------------
// Wrapping integer helpers shared by the engine and the scene. Each works
// through unsigned types so that the wrap is defined behaviour.

inline int32_t WrapAdd32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int16_t WrapAdd16(int16_t a, int16_t b) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) + static_cast<uint16_t>(b)));
}
inline int16_t WrapSub16(int16_t a, int16_t b) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) - static_cast<uint16_t>(b)));
}
inline int16_t WrapMul16(int16_t a, int16_t b) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) * static_cast<uint16_t>(b)));
}
inline int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

inline int16_t FacingValue(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3) {
    return WrapSub16(WrapMul16(WrapSub16(x2, x1), WrapSub16(y3, y1)), WrapMul16(WrapSub16(y2, y1), WrapSub16(x3, x1)));
}

// DivideQuickly(dividend, divisor): the projection's division, truncated
// toward zero, with -2^31 / -1 wrapping to -2^31 (engine/exact_division.h).
#include "engine/exact_division.h"
