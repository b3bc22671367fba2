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
constexpr int16_t ClipLeft = 0, ClipTop = DrawnTop, ClipRight = FrameWidth - 1, ClipBottom = DrawnBottom;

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

// The mesh stood up, the same for every note: turned about X once per frame.
Point3 UprightVertices[NoteVertexCount];

// 128 - (depth / 2): nearer corners get brighter entries of the ramp. The
// division truncates toward zero (-3 / 2 = -1), and all of it is 16-bit.
inline int16_t CornerShade(int16_t wave, int16_t z) {
    return WrapSub16(CentreShade, static_cast<int16_t>(WrapAdd16(wave, z) / 2));
}

// The note's points on the screen (NotePoints): the upright mesh turned by
// yAngle, seen from distance and moved to the note's place (RotatePoints,
// ProjectPoints and TranslatePoints after the turn about X); then each
// point as a corner for the fill, its shade from the note's wave.
void PlaceNote(uint16_t yAngle, int16_t wave, int32_t distance, int32_t dx) {
    PlacePoints(UprightVertices[0], NotePoints[0], NoteVertexCount, yAngle, 0, ProjectionShift, distance, dx, 84, 0);
    for (uint16_t v = 0; v < NoteVertexCount; ++v) {
        const Point3& p = NotePoints[v];
        NoteCorners[v] = Corner{Low16(p.x), Low16(p.y), CornerShade(wave, Low16(p.z))};
    }
}

}  // namespace

void DrawNotes() {
    TurnPointsAboutX(NoteVertices[0], UprightVertices[0], NoteVertexCount, UprightTurn);
    for (uint16_t k = 0; k < NoteCount; ++k) {
        const int16_t wave = WaveTable[PhaseOffset * k + driverState.wavePhase];
        const uint16_t turn = static_cast<uint16_t>(NoteSpacingTurn * k + driverState.angleY);
        PlaceNote(turn, wave, static_cast<int32_t>(wave) + BaseDistance, 64 * k + 32);

        // Face by face: its depth, the sum of its corners' depths, and
        // whether it faces the viewer.
        for (uint16_t f = 0; f < NoteFaceCount; ++f) {
            const Face& face = NoteFaces[f];
            const uint16_t a = static_cast<uint16_t>(face.vertex1 - 1u), b = static_cast<uint16_t>(face.vertex2 - 1u),
                           c = static_cast<uint16_t>(face.vertex3 - 1u);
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
            const uint16_t f = static_cast<uint16_t>(FaceDepths[j].face - 1u);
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
