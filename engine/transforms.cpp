#include "engine/engine.h"

namespace {

// The six table values of one call's three angles, read once per call.
struct Turns {
    int32_t sinX, cosX, sinY, cosY, sinZ, cosZ;
};
inline Turns TurnsOf(uint16_t xAngle, uint16_t yAngle, uint16_t zAngle) {
    return Turns{SinTable[xAngle & AngleMask], CosTable[xAngle & AngleMask], SinTable[yAngle & AngleMask],
                 CosTable[yAngle & AngleMask], SinTable[zAngle & AngleMask], CosTable[zAngle & AngleMask]};
}

// One step of every turn: p' = (p cos + q sin) >> 8, q' = (q cos - p sin) >> 8,
// one arithmetic shift after each sum of two products.
inline int32_t TurnP(int32_t p, int32_t q, int32_t c, int32_t s) {
    return WrapAdd32(WrapMul32(p, c), WrapMul32(q, s)) >> 8;
}
inline int32_t TurnQ(int32_t p, int32_t q, int32_t c, int32_t s) {
    return WrapSub32(WrapMul32(q, c), WrapMul32(p, s)) >> 8;
}

// About X: y and z change, x does not.
inline Point3 TurnAboutX(const Point3& p, int32_t sinX, int32_t cosX) {
    return Point3{p.x, TurnP(p.y, p.z, cosX, sinX), TurnQ(p.y, p.z, cosX, sinX)};
}

// About Y, then Z.
inline Point3 TurnAboutYZ(const Point3& p, const Turns& t) {
    const int32_t x2 = TurnP(p.x, p.z, t.cosY, t.sinY);
    const int32_t z2 = TurnQ(p.x, p.z, t.cosY, t.sinY);
    return Point3{TurnP(x2, p.y, t.cosZ, t.sinZ), TurnQ(x2, p.y, t.cosZ, t.sinZ), z2};
}

// A turn by cos 256, sin 0 (the angle 0, which the show's notes turn about
// Z): TurnP(p, q) is (p * 256 + q * 0) >> 8 and TurnQ(p, q) is (q * 256 -
// p * 0) >> 8, so each coordinate keeps its low 24 bits, sign extended.
inline bool TurnsNot(int32_t sine, int32_t cosine) { return sine == 0 && cosine == 256; }
inline int32_t Low24(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 8) >> 8; }

// About Y only, with the turn about Z that TurnsNot.
inline Point3 TurnAboutYOnly(const Point3& p, const Turns& t) {
    const int32_t x2 = TurnP(p.x, p.z, t.cosY, t.sinY);
    const int32_t z2 = TurnQ(p.x, p.z, t.cosY, t.sinY);
    return Point3{Low24(x2), Low24(p.y), z2};
}

// x and y become (coordinate << shift) / (z + distance); shift is 0..31.
inline void Project(Point3& p, unsigned shift, int32_t distance) {
    const int32_t d = WrapAdd32(p.z, distance);
    if (d == 0) return;
    p.x = DivideQuickly(static_cast<int32_t>(static_cast<uint32_t>(p.x) << shift), d);
    p.y = DivideQuickly(static_cast<int32_t>(static_cast<uint32_t>(p.y) << shift), d);
}

}  // namespace

void RotatePoints(const Point3& source, Point3& destination, uint16_t count, uint16_t xAngle, uint16_t yAngle,
                  uint16_t zAngle) {
    const Turns turns = TurnsOf(xAngle, yAngle, zAngle);
    const Point3* from = &source;
    Point3* to = &destination;
    for (uint16_t n = 0; n < count; ++n) to[n] = TurnAboutYZ(TurnAboutX(from[n], turns.sinX, turns.cosX), turns);
}

void ProjectPoints(Point3& points, uint16_t count, uint8_t shift, int32_t distance) {
    const unsigned s = shift & 31u;
    Point3* p = &points;
    for (uint16_t n = 0; n < count; ++n) Project(p[n], s, distance);
}

void TranslatePoints(Point3& points, uint16_t count, int32_t dx, int32_t dy, int32_t dz) {
    Point3* p = &points;
    for (uint16_t n = 0; n < count; ++n) {
        p[n].x = WrapAdd32(p[n].x, dx);
        p[n].y = WrapAdd32(p[n].y, dy);
        p[n].z = WrapAdd32(p[n].z, dz);
    }
}

void TurnPointsAboutX(const Point3& source, Point3& destination, uint16_t count, uint16_t xAngle) {
    const int32_t sinX = SinTable[xAngle & AngleMask], cosX = CosTable[xAngle & AngleMask];
    const Point3* from = &source;
    Point3* to = &destination;
    for (uint16_t n = 0; n < count; ++n) to[n] = TurnAboutX(from[n], sinX, cosX);
}

void PlacePoints(const Point3& turnedAboutX, Point3& destination, uint16_t count, uint16_t yAngle, uint16_t zAngle,
                 uint8_t shift, int32_t distance, int32_t dx, int32_t dy, int32_t dz) {
    const Turns turns = TurnsOf(0, yAngle, zAngle);
    const unsigned s = shift & 31u;
    const Point3* from = &turnedAboutX;
    Point3* to = &destination;
    const bool turnAboutZ = !TurnsNot(turns.sinZ, turns.cosZ);
    for (uint16_t n = 0; n < count; ++n) {
        Point3 p = turnAboutZ ? TurnAboutYZ(from[n], turns) : TurnAboutYOnly(from[n], turns);
        Project(p, s, distance);
        to[n] = Point3{WrapAdd32(p.x, dx), WrapAdd32(p.y, dy), WrapAdd32(p.z, dz)};
    }
}
