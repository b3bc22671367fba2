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

// 128 - (depth / 2): nearer corners get brighter entries of the ramp. The
// division truncates toward zero (-3 / 2 = -1), and all of it is 16-bit.
inline int16_t CornerShade(int16_t wave, int16_t z) {
    return WrapSub16(CentreShade, static_cast<int16_t>(WrapAdd16(wave, z) / 2));
}

}  // namespace

void DrawNotes() {
    for (uint16_t k = 0; k < NoteCount; ++k) {
        const int16_t wave = WaveTable[PhaseOffset * k + driverState.wavePhase];
        RotatePoints(NoteVertices[0], NotePoints[0], NoteVertexCount, UprightTurn,
                     static_cast<uint16_t>(NoteSpacingTurn * k + driverState.angleY), 0);
        ProjectPoints(NotePoints[0], NoteVertexCount, ProjectionShift, static_cast<int32_t>(wave) + BaseDistance);
        TranslatePoints(NotePoints[0], NoteVertexCount, 64 * k + 32, 84, 0);

        for (uint16_t f = 0; f < NoteFaceCount; ++f) {
            const Face& face = NoteFaces[f];
            FaceDepths[f].face = static_cast<uint16_t>(f + 1);
            FaceDepths[f].depth = WrapAdd32(WrapAdd32(NotePoints[face.vertex1 - 1].z, NotePoints[face.vertex2 - 1].z),
                                            NotePoints[face.vertex3 - 1].z);
        }
        SortDepthRecords(FaceDepths[0], NoteFaceCount);

        for (uint16_t j = 0; j < NoteFaceCount; ++j) {
            const Face& face = NoteFaces[FaceDepths[j].face - 1];
            const Point3& p = NotePoints[face.vertex1 - 1];
            const Point3& q = NotePoints[face.vertex2 - 1];
            const Point3& r = NotePoints[face.vertex3 - 1];
            const int16_t x1 = Low16(p.x), y1 = Low16(p.y), z1 = Low16(p.z);
            const int16_t x2 = Low16(q.x), y2 = Low16(q.y), z2 = Low16(q.z);
            const int16_t x3 = Low16(r.x), y3 = Low16(r.y), z3 = Low16(r.z);
            if (FacingValue(x1, y1, x2, y2, x3, y3) >= 0) continue;  // turned away or edge-on
            FillShadedTriangle(x1, y1, CornerShade(wave, z1), x2, y2, CornerShade(wave, z2),
                               x3, y3, CornerShade(wave, z3), ClipLeft, ClipTop, ClipRight, ClipBottom,
                               FrameBuffer);
        }
    }
}
