#include "driver/driver.h"
#include "scene/note_mesh.h"

namespace {

constexpr uint16_t NoteCount = 5;
constexpr uint16_t UprightTurn = 0xFF01;  // selects entry 769: stands the mesh up, +z up the screen
constexpr int16_t NoteSpacingTurn = 32;   // each note 11.25 degrees further than its left neighbour
constexpr uint8_t PhaseOffset = 16;       // an eighth of the wave period per note
constexpr int16_t BaseDistance = 550;
constexpr uint8_t ProjectionShift = 8;
constexpr int16_t CentreShade = 128;
constexpr int16_t ClipLeft = 0, ClipTop = 16, ClipRight = 319, ClipBottom = 183;

// Working storage of the note being drawn, refilled for every note.
Point3 NotePoints[NoteVertexCount];
DepthRecord FaceDepths[NoteFaceCount];

// Each vertex of the note as a face corner: the low 16 bits of its screen
// position and its shade, worked out once per vertex rather than once per
// face that uses it.
struct Corner {
    int16_t x, y, shade;
};
Corner NoteCorners[NoteVertexCount];

// Whether each face (in face order) faces the viewer, and those that do
// in drawing order.
uint8_t FacesViewer[NoteFaceCount];
const Face* ShownFaces[NoteFaceCount];

// The mesh after its turn about X, which is the same for every note: the
// first step of RotatePoints, done once per frame instead of once per note.
Point3 UprightVertices[NoteVertexCount];

// The steps of RotatePoints, ProjectPoints and TranslatePoints, with the
// same widths: p' = (p cos + q sin) >> 8 and q' = (q cos - p sin) >> 8, one
// arithmetic shift after each sum of two products.
inline int32_t TurnP(int32_t p, int32_t q, int32_t c, int32_t s) { return WrapAdd32(WrapMul32(p, c), WrapMul32(q, s)) >> 8; }
inline int32_t TurnQ(int32_t p, int32_t q, int32_t c, int32_t s) { return WrapSub32(WrapMul32(q, c), WrapMul32(p, s)) >> 8; }
// (v << shift) / d truncated, -2^31 / -1 wrapping as ProjectPoints does.
inline int32_t Project(int32_t v, unsigned shift, int32_t d) {
    return DivideTruncating(static_cast<int32_t>(static_cast<uint32_t>(v) << shift), d);
}

// 128 - (depth / 2): nearer corners get brighter entries of the ramp. The
// division truncates toward zero (-3 / 2 = -1), and all of it is 16-bit.
inline int16_t CornerShade(int16_t wave, int16_t z) {
    return WrapSub16(CentreShade, static_cast<int16_t>(WrapAdd16(wave, z) / 2));
}

// What RotatePoints(NoteVertices, NotePoints, 38, UprightTurn, yAngle, 0),
// ProjectPoints(NotePoints, 38, ProjectionShift, distance) and
// TranslatePoints(NotePoints, 38, dx, 84, 0) leave in NotePoints, in one
// pass over the points, from the mesh already turned about X; and each
// point as a corner for the fill, its shade from the note's wave.
void PlaceNote(uint16_t yAngle, int16_t wave, int32_t distance, int32_t dx) {
    const int32_t sinY = SinTable[yAngle & AngleMask], cosY = CosTable[yAngle & AngleMask];
    const int32_t sinZ = SinTable[0], cosZ = CosTable[0];
    const unsigned shift = ProjectionShift & 31u;
    for (uint16_t v = 0; v < NoteVertexCount; ++v) {
        const int32_t x = UprightVertices[v].x, y1 = UprightVertices[v].y, z1 = UprightVertices[v].z;
        const int32_t x2 = TurnP(x, z1, cosY, sinY);
        const int32_t z2 = TurnQ(x, z1, cosY, sinY);
        int32_t x3 = TurnP(x2, y1, cosZ, sinZ);
        int32_t y3 = TurnQ(x2, y1, cosZ, sinZ);
        const int32_t d = WrapAdd32(z2, distance);
        if (d != 0) {
            x3 = Project(x3, shift, d);
            y3 = Project(y3, shift, d);
        }
        const Point3 p{WrapAdd32(x3, dx), WrapAdd32(y3, 84), z2};
        NotePoints[v] = p;
        NoteCorners[v] = Corner{Low16(p.x), Low16(p.y), CornerShade(wave, Low16(p.z))};
    }
}

}  // namespace

void DrawNotes() {
    {
        const int32_t sinX = SinTable[UprightTurn & AngleMask], cosX = CosTable[UprightTurn & AngleMask];
        for (uint16_t v = 0; v < NoteVertexCount; ++v) {
            const Point3& p = NoteVertices[v];
            UprightVertices[v] = Point3{p.x, TurnP(p.y, p.z, cosX, sinX), TurnQ(p.y, p.z, cosX, sinX)};
        }
    }
    for (uint16_t k = 0; k < NoteCount; ++k) {
        const int16_t wave = WaveTable[PhaseOffset * k + driverState.wavePhase];
        const uint16_t turn = static_cast<uint16_t>(NoteSpacingTurn * k + driverState.angleY);
        PlaceNote(turn, wave, static_cast<int32_t>(wave) + BaseDistance, 64 * k + 32);

        // Face by face: its depth, the sum of its corners' depths, and
        // whether it faces the viewer.
        for (uint16_t f = 0; f < NoteFaceCount; ++f) {
            const Face& face = NoteFaces[f];
            const uint16_t a = face.vertex1 - 1u, b = face.vertex2 - 1u, c = face.vertex3 - 1u;
            FaceDepths[f].face = static_cast<uint16_t>(f + 1);
            FaceDepths[f].depth = WrapAdd32(WrapAdd32(NotePoints[a].z, NotePoints[b].z), NotePoints[c].z);
            const Corner& p = NoteCorners[a];
            const Corner& q = NoteCorners[b];
            const Corner& r = NoteCorners[c];
            FacesViewer[f] = FacingValue(p.x, p.y, q.x, q.y, r.x, r.y) < 0;  // else turned away or edge-on
        }
        SortNoteFaces(FaceDepths, turn);

        // The faces that face the viewer, in drawing order, listed first
        // without a branch on each face's facing (which no predictor
        // guesses), then filled.
        uint16_t shown = 0;
        for (uint16_t j = 0; j < NoteFaceCount; ++j) {
            const uint16_t f = FaceDepths[j].face - 1u;
            ShownFaces[shown] = &NoteFaces[f];
            shown = static_cast<uint16_t>(shown + FacesViewer[f]);
        }
        for (uint16_t j = 0; j < shown; ++j) {
            const Face& face = *ShownFaces[j];
            const Corner& p = NoteCorners[face.vertex1 - 1];
            const Corner& q = NoteCorners[face.vertex2 - 1];
            const Corner& r = NoteCorners[face.vertex3 - 1];
            FillShadedTriangle(p.x, p.y, p.shade, q.x, q.y, q.shade, r.x, r.y, r.shade, ClipLeft, ClipTop, ClipRight,
                               ClipBottom, FrameBuffer);
        }
    }
}
