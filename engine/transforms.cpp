#include "engine/engine.h"

namespace {

// One step of every turn: p' = (p cos + q sin) >> 8, q' = (q cos - p sin) >> 8,
// one arithmetic shift after each sum of two products.
inline int32_t TurnP(int32_t p, int32_t q, int32_t c, int32_t s) {
    return WrapAdd32(WrapMul32(p, c), WrapMul32(q, s)) >> 8;
}
inline int32_t TurnQ(int32_t p, int32_t q, int32_t c, int32_t s) {
    return WrapSub32(WrapMul32(q, c), WrapMul32(p, s)) >> 8;
}

}  // namespace

void RotatePoints(const Point3& source, Point3& destination, uint16_t count,
                  uint16_t xAngle, uint16_t yAngle, uint16_t zAngle) {
    const int32_t sinX = SinTable[xAngle & AngleMask], cosX = CosTable[xAngle & AngleMask];
    const int32_t sinY = SinTable[yAngle & AngleMask], cosY = CosTable[yAngle & AngleMask];
    const int32_t sinZ = SinTable[zAngle & AngleMask], cosZ = CosTable[zAngle & AngleMask];
    const Point3* from = &source;
    Point3* to = &destination;
    for (uint16_t n = 0; n < count; ++n) {
        const int32_t x = from[n].x, y = from[n].y, z = from[n].z;
        const int32_t y1 = TurnP(y, z, cosX, sinX);
        const int32_t z1 = TurnQ(y, z, cosX, sinX);
        const int32_t x2 = TurnP(x, z1, cosY, sinY);
        const int32_t z2 = TurnQ(x, z1, cosY, sinY);
        const int32_t x3 = TurnP(x2, y1, cosZ, sinZ);
        const int32_t y3 = TurnQ(x2, y1, cosZ, sinZ);
        to[n].x = x3;
        to[n].y = y3;
        to[n].z = z2;
    }
}

void ProjectPoints(Point3& points, uint16_t count, uint8_t shift, int32_t distance) {
    const unsigned s = shift & 31u;
    Point3* p = &points;
    for (uint16_t n = 0; n < count; ++n) {
        const int32_t d = WrapAdd32(p[n].z, distance);
        if (d == 0) continue;
        p[n].x = DivideTruncating(static_cast<int32_t>(static_cast<uint32_t>(p[n].x) << s), d);
        p[n].y = DivideTruncating(static_cast<int32_t>(static_cast<uint32_t>(p[n].y) << s), d);
    }
}

void TranslatePoints(Point3& points, uint16_t count, int32_t dx, int32_t dy, int32_t dz) {
    Point3* p = &points;
    for (uint16_t n = 0; n < count; ++n) {
        p[n].x = WrapAdd32(p[n].x, dx);
        p[n].y = WrapAdd32(p[n].y, dy);
        p[n].z = WrapAdd32(p[n].z, dz);
    }
}
