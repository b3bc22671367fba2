// A note's faces in drawing order, remembered per turn (hosted builds).
//
// The sort's result depends on nothing but the 72 depths, and a note's
// depths on nothing but its turn about Y: the distance and the sideways
// place come after the depth is taken. So the order sorted once for a turn
// is the order for every later frame with the same depths; the depths are
// compared in full before the order is used again, which keeps the result
// exact whatever the turn or the angle tables are. A frame with turns not
// seen before costs one sort per note as ever.
//
// 1024 turns of 72 depths and 72 face numbers: about 370 KB, too much for
// the DOS build, which remembers less per turn (face_order_ranked.cpp).
#include <stdint.h>

#include "driver/driver.h"
#include "scene/note_mesh.h"

namespace {

struct SortedTurn {
    int32_t depth[NoteFaceCount];  // the depths that were sorted, face by face
    uint8_t order[NoteFaceCount];  // the faces (0-based) in the order the sort left them
    bool known;
};

// The show's full turn is 1024 units; with other angle tables turns share
// places, which the comparison of depths keeps exact.
constexpr uint16_t RememberedTurns = 1024;
SortedTurn sortedTurns[RememberedTurns];

}  // namespace

void FaceOrderRemember(DepthRecord* records, uint16_t turn) {
    SortedTurn& sorted = sortedTurns[turn & AngleMask & (RememberedTurns - 1)];
    if (sorted.known) {
        // every depth compared, without an early way out
        uint32_t differ = 0;
        for (int f = 0; f < NoteFaceCount; ++f)
            differ |= static_cast<uint32_t>(sorted.depth[f]) ^ static_cast<uint32_t>(records[f].depth);
        if (differ == 0) {
            for (int j = 0; j < NoteFaceCount; ++j) {
                const uint8_t f = sorted.order[j];
                records[j].face = static_cast<uint16_t>(f + 1);
                records[j].depth = sorted.depth[f];
            }
            return;
        }
    }
    for (int f = 0; f < NoteFaceCount; ++f) sorted.depth[f] = records[f].depth;
    SortDepthRecords(records[0], NoteFaceCount);
    for (int j = 0; j < NoteFaceCount; ++j) sorted.order[j] = static_cast<uint8_t>(records[j].face - 1);
    sorted.known = true;
}
